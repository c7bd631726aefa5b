// vrxflash is built on the file commands it shares with the web page
// (fileapi/): their names, declared in vrx::fileapi, are used here as its
// own.
#pragma once

namespace vrx::fileapi {}

namespace vrx::cli {
using namespace vrx::fileapi;
}  // namespace vrx::cli

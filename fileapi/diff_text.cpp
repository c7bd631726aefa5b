/*
 * Renders a finished ImageDiff as a text report or a JSON document, comparing nothing itself.
 * DiffText escapes the two names once and passes them to the section helpers; a helper with
 * nothing to report returns an empty string, so its heading disappears too. DiffJson writes each
 * section regardless, with null or an empty array where nothing was found. The longer file's tail
 * is worked out from the two sizes, not from the ranges.
 */
#include "diff_text.h"

#include "core/text.h"
#include "escape.h"
#include "json.h"

namespace vrx::fileapi {
namespace {

using Change = StructureChange::Change;

// Only kPresent shows a length; kOutside prints the offset alone. A new state needs its own case,
// since the switch has no default and would yield an empty string.
std::string Place(const MapRegion& r) {
  switch (r.state) {
    case MapRegion::State::kPresent: return Printf("0x%05X  0x%05X", r.offset, r.length);
    case MapRegion::State::kAbsent: return "not in this image";
    case MapRegion::State::kOutside: return Printf("0x%05X  its pointer leaves the image", r.offset);
  }
  return {};
}

std::string Headline(const ImageDiff& d, const std::string& a, const std::string& b) {
  // One size stands for both files, which relies on Same() being true only for equal sizes.
  if (d.Same()) return Printf("%s and %s are the same: %zu bytes\n", a.c_str(), b.c_str(), d.a_size);
  std::string line = Printf("%s and %s differ: %llu bytes differ in %zu range%s", a.c_str(),
                            b.c_str(), static_cast<unsigned long long>(d.differing),
                            d.ranges.size(), d.ranges.size() == 1 ? "" : "s");
  if (d.a_size != d.b_size)
    line += Printf("; %s holds %zu bytes, %s %zu", a.c_str(), d.a_size, b.c_str(), d.b_size);
  return line + "\n";
}

std::string FieldsText(const char* title, const FieldsDiff& f, const std::string& a,
                       const std::string& b) {
  std::string out;
  // The names arrive already escaped from DiffText, and escaping them again would double their
  // backslashes; the error texts arrive raw and are escaped here.
  if (!f.a_error.empty()) out += "  " + a + ": " + EscapedText(f.a_error) + "\n";
  if (!f.b_error.empty()) out += "  " + b + ": " + EscapedText(f.b_error) + "\n";
  for (const FieldChange& c : f.changes)
    out += Printf("  %-28s %s -> %s\n", c.field.c_str(), c.a_shown.c_str(),
                  c.b_shown.c_str());
  return out.empty() ? out : Printf("\n%s:\n", title) + out;
}

std::string StructuresText(const ImageDiff& d, const std::string& a, const std::string& b) {
  std::string out;
  if (!d.a_map_error.empty()) out += "  " + a + ": " + EscapedText(d.a_map_error) + "\n";
  if (!d.b_map_error.empty()) out += "  " + b + ": " + EscapedText(d.b_map_error) + "\n";
  for (const StructureChange& s : d.structures) {
    std::string what;
    // Each case dereferences the regions its kind of change has to come with: both for kLocation,
    // a for kContent and kOnlyA, b for kOnlyB. An empty optional there would be undefined
    // behaviour.
    switch (s.change) {
      case Change::kLocation: what = "place or length: " + Place(*s.a) + " -> " + Place(*s.b); break;
      case Change::kContent: what = "bytes differ: " + Place(*s.a); break;
      case Change::kOnlyA: what = "only in " + a + ": " + Place(*s.a); break;
      case Change::kOnlyB: what = "only in " + b + ": " + Place(*s.b); break;
    }
    out += Printf("  %-28s %s\n", EscapedText(s.name).c_str(), what.c_str());
  }
  return out.empty() ? out : "\nstructures:\n" + out;
}

std::string BytesText(const ImageDiff& d, const std::string& a, const std::string& b) {
  std::string out;
  for (const ByteRange& r : d.ranges)
    out += Printf("  0x%05X  0x%05X  %u differ\n", r.offset, r.length, r.differing);
  // The tail starts where the shorter file ends: with sizes 0x10000 for a and 0x8000 for b, the
  // line gives offset 0x08000, length 0x08000, only in a.
  if (d.a_size != d.b_size) {
    const bool a_longer = d.a_size > d.b_size;
    const std::size_t from = a_longer ? d.b_size : d.a_size;
    out += Printf("  0x%05zX  0x%05zX  only in %s\n", from,
                  (a_longer ? d.a_size : d.b_size) - from, (a_longer ? a : b).c_str());
  }
  return out.empty() ? out : "\nbytes (offset, length):\n" + out;
}

std::string RegionJson(const std::optional<MapRegion>& r) {
  if (!r) return "null";
  const char* state = r->state == MapRegion::State::kPresent  ? "present"
                      : r->state == MapRegion::State::kAbsent ? "absent"
                                                              : "outside";
  return Printf("{\"offset\":%u,\"length\":%u,\"state\":\"%s\"}", r->offset, r->length, state);
}

// An empty error means there was none and becomes a bare null, so a reader can tell it from a
// message by type.
std::string ErrorJson(const std::string& error) { return error.empty() ? "null" : JsonString(error); }

std::string FieldsJson(const FieldsDiff& f) {
  std::string out = "{\"a_error\":" + ErrorJson(f.a_error) + ",\"b_error\":" + ErrorJson(f.b_error) +
                    ",\"fields\":[";
  for (std::size_t i = 0; i < f.changes.size(); ++i) {
    const FieldChange& c = f.changes[i];
    // The inner parentheses build a std::string first; without them the comma and the brace would
    // be two character pointers, which cannot be added. c.a and c.b go in unquoted, so they must
    // already be JSON values.
    out += (i ? "," : "") + ("{\"field\":" + JsonString(c.field) + ",\"a\":" + c.a + ",\"b\":" + c.b + "}");
  }
  return out + "]}";
}

std::string StructuresJson(const ImageDiff& d) {
  std::string out = "{\"a_error\":" + ErrorJson(d.a_map_error) + ",\"b_error\":" +
                    ErrorJson(d.b_map_error) + ",\"changes\":[";
  for (std::size_t i = 0; i < d.structures.size(); ++i) {
    const StructureChange& s = d.structures[i];
    out += (i ? "," : "") + ("{\"name\":" + JsonString(s.name) + ",\"change\":" +
                             JsonString(ChangeName(s.change)) + ",\"a\":" + RegionJson(s.a) +
                             ",\"b\":" + RegionJson(s.b) + "}");
  }
  return out + "]}";
}

std::string BytesJson(const ImageDiff& d) {
  std::string out = Printf("{\"differing\":%llu,\"ranges\":[", static_cast<unsigned long long>(d.differing));
  for (std::size_t i = 0; i < d.ranges.size(); ++i)
    out += Printf("%s{\"offset\":%u,\"length\":%u,\"differing\":%u}", i ? "," : "",
                  d.ranges[i].offset, d.ranges[i].length, d.ranges[i].differing);
  out += "],\"only_in\":";
  if (d.a_size == d.b_size) return out + "null}";
  const bool a_longer = d.a_size > d.b_size;
  const std::size_t from = a_longer ? d.b_size : d.a_size;
  return out + Printf("{\"file\":\"%s\",\"offset\":%zu,\"length\":%zu}}", a_longer ? "a" : "b",
                      from, (a_longer ? d.a_size : d.b_size) - from);
}

}  // namespace

std::string DiffText(const ImageDiff& diff, const std::string& a, const std::string& b) {
  const std::string ea = EscapedText(a), eb = EscapedText(b);
  std::string out = Headline(diff, ea, eb);
  // Stopping here means that information or map errors shared by two identical files do not show
  // in the text, while DiffJson still carries them.
  if (diff.Same()) return out;
  out += FieldsText("information", diff.information, ea, eb);
  out += FieldsText("tables", diff.tables, ea, eb);
  out += StructuresText(diff, ea, eb);
  out += BytesText(diff, ea, eb);
  return out;
}

std::string DiffJson(const ImageDiff& diff, const std::string& a, const std::string& b) {
  // The exit member repeats the status DiffCommand returns, so both must keep choosing by Same().
  // The names go through JsonString alone; EscapedText as well would leave doubled backslashes in
  // the parsed name.
  return Printf("{\"exit\":%d,\"same\":%s,", diff.Same() ? kDiffSame : kDiffDiffer,
                diff.Same() ? "true" : "false") +
         "\"a\":{\"name\":" + JsonString(a) + ",\"size\":" + std::to_string(diff.a_size) + "}," +
         "\"b\":{\"name\":" + JsonString(b) + ",\"size\":" + std::to_string(diff.b_size) + "}," +
         "\"information\":" + FieldsJson(diff.information) + ",\"tables\":" +
         FieldsJson(diff.tables) + ",\"structures\":" + StructuresJson(diff) +
         ",\"bytes\":" + BytesJson(diff) + "}";
}

}  // namespace vrx::fileapi

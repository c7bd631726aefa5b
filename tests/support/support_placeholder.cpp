// Shared test fixtures live beside this file.
namespace vrx::test {}

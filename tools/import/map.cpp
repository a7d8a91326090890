// Tiled maps, as its editor saves them (TMX in XML, TMJ in JSON), into the engine's level.
#include "map.h"

#include <tinyxml2.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <tuple>

#include "modexkit/platform/real6.h"

namespace mxi {

namespace {

using json = nlohmann::json;

// Reads a Tiled map, as XML or JSON, into a MapImport. Both readers fill the same Reading: the
// tilesets with their pictures, the visible tile layers with their raw cell numbers, and notes on
// what is left out. Build then walks the layers from the top one down, gives each distinct tile in
// use a block number and collects its pixels, flags and cells. AddMap later moves those numbers
// past the blocks already in the images. A map that cannot be used ends in Fail, which throws
// InputError; what is merely not shown becomes a note.
constexpr uint32_t kFlipH = 0x80000000u, kFlipV = 0x40000000u, kFlipD = 0x20000000u, kHexRotate = 0x10000000u;
// The low 28 bits of a cell are the tile number, the top four its flags: 0x80000005 is tile 5
// flipped horizontally. A number of 0 is an empty cell.
constexpr uint32_t kGidMask = 0x0FFFFFFFu;
// No map, tileset or layer text is taken larger than this: the largest map the planes hold
// written as CSV is well inside it.
constexpr uint64_t kMaxTextBytes = uint64_t(64) << 20;

// Being noreturn, it can end a branch that has no value to give, as in Base64, where v would
// otherwise stay unset.
[[noreturn]] void Fail(const std::string& file, const std::string& why) {
  throw InputError(file + ": " + why);
}

// Keeps the slash, so a name can be put straight after it: "maps/a.tmx" gives "maps/", and "a.tmx"
// gives an empty string, the current folder.
std::string Folder(const std::string& file) {
  const size_t slash = file.rfind('/');
  return slash == std::string::npos ? "" : file.substr(0, slash + 1);
}

// Names inside a file count from that file's folder, not from where the tool runs: "../t/x.png"
// named in "maps/a.tmx" becomes "maps/../t/x.png".
std::string Resolve(const std::string& from, const std::string& name) {
  return !name.empty() && name[0] == '/' ? name : Folder(from) + name;
}

std::string ReadText(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) Fail(file, std::string("cannot be read: ") + std::strerror(errno));
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  // tellg gives -1 when the file cannot be positioned. This test has to come before the size
  // check, where the cast would turn -1 into a huge number and the wrong message.
  if (size < 0) Fail(file, "cannot be read: not a regular file");
  // Checked before the string is made, so an oversized file costs no memory.
  if (uint64_t(size) > kMaxTextBytes) Fail(file, "larger than the 64 MB a map or tileset may have");
  in.seekg(0);
  std::string s(size_t(size), '\0');
  if (!in.read(s.data(), size)) Fail(file, "cannot be read");
  return s;
}

// Decides by the first character that is neither white space nor part of a UTF-8 byte order mark.
// An empty text counts as not XML and so goes to the JSON parser, which refuses it.
bool LooksXml(const std::string& s) {
  for (char c : s)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\xEF' && c != '\xBB' && c != '\xBF')
      return c == '<';
  return false;
}

// ---- Layer data --------------------------------------------------------------------------

std::vector<uint8_t> Base64(const std::string& file, const std::string& text) {
  std::vector<uint8_t> out;
  // Each character adds 6 bits at the low end, and a byte is taken once 8 are waiting. "TW" is 19
  // and 22: acc is 19 * 64 + 22 = 1238 with 12 bits, and 1238 >> 4 gives 77, with 4 bits left
  // over. Old bits run off the top of acc without harm, as just the lowest few are still wanted.
  uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z')
      v = c - 'A';
    else if (c >= 'a' && c <= 'z')
      v = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      v = c - '0' + 52;
    else if (c == '+')
      v = 62;
    else if (c == '/')
      v = 63;
    else if (c == '=' || c == ' ' || c == '\n' || c == '\r' || c == '\t')
      continue;
    else
      Fail(file, "a layer's base64 data has the character '" + std::string(1, c) + "'");
    acc = acc << 6 | uint32_t(v);
    bits += 6;
    // One byte a round is enough: fewer than 8 bits were waiting, so there are at most 13 now.
    // Bits left at the end of the text are padding and are dropped.
    if (bits >= 8) {
      bits -= 8;
      out.push_back(uint8_t(acc >> bits));
    }
  }
  return out;
}

// Inflates zlib or gzip data into exactly `want` bytes.
std::vector<uint8_t> Inflate(const std::string& file, const std::vector<uint8_t>& in, size_t want) {
  // The spare byte shows data that is too long: such a stream fills it, got becomes want + 1, and
  // the layer is refused instead of cut short.
  std::vector<uint8_t> out(want + 1);
  z_stream z{};
  // 15 is zlib's largest window, and adding 32 makes it tell zlib and gzip headers apart by
  // itself, so one path serves both compressions.
  if (inflateInit2(&z, 15 + 32) != Z_OK) Fail(file, "zlib cannot start");
  // zlib declares its input pointer without const, yet inflate does not write through it.
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = uInt(in.size());
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  // With Z_FINISH the whole input goes through in a single call, and Z_STREAM_END comes back only
  // when the stream was complete and its output fitted.
  const int r = inflate(&z, Z_FINISH);
  const size_t got = out.size() - z.avail_out;
  // Released before the check below, because Fail throws and would leave zlib's state behind.
  inflateEnd(&z);
  if (r != Z_STREAM_END || got != want)
    Fail(file, "a layer's compressed data does not inflate to its " + std::to_string(want / 4) + " cells");
  out.resize(want);
  return out;
}

std::vector<uint8_t> Unzstd(const std::string& file, const std::vector<uint8_t>& in, size_t want) {
  // One byte more than wanted, for the same reason as in Inflate.
  std::vector<uint8_t> out(want + 1);
  // The unique_ptr frees the stream on the way out, also when Fail throws from inside the loop.
  std::unique_ptr<ZSTD_DStream, size_t (*)(ZSTD_DStream*)> d(ZSTD_createDStream(), ZSTD_freeDStream);
  if (!d) throw std::bad_alloc();
  ZSTD_inBuffer src{in.data(), in.size(), 0};
  ZSTD_outBuffer dst{out.data(), out.size(), 0};
  // Starts at 1 because 0 means a finished frame: for empty input the loop does not run, and the
  // check below then refuses the data.
  size_t r = 1;
  while (src.pos < src.size && dst.pos < dst.size && r != 0) {
    r = ZSTD_decompressStream(d.get(), &dst, &src);
    if (ZSTD_isError(r))
      Fail(file, "a layer's zstd data cannot be read: " + std::string(ZSTD_getErrorName(r)));
  }
  // The three tests refuse a frame that is cut off, one of the wrong length, and bytes left over
  // after its end.
  if (r != 0 || dst.pos != want || src.pos != src.size)
    Fail(file, "a layer's compressed data does not inflate to its " + std::to_string(want / 4) + " cells");
  out.resize(want);
  return out;
}

std::vector<uint32_t> Gids(const std::string& file, const std::vector<uint8_t>& bytes) {
  // Four bytes make a cell, lowest byte first, put together by shifts so that the host's byte
  // order does not matter: 05 00 00 80 is 0x80000005.
  std::vector<uint32_t> g(bytes.size() / 4);
  for (size_t i = 0; i < g.size(); ++i)
    g[i] = uint32_t(bytes[4 * i]) | uint32_t(bytes[4 * i + 1]) << 8 | uint32_t(bytes[4 * i + 2]) << 16 |
           uint32_t(bytes[4 * i + 3]) << 24;
  (void)file;
  return g;
}

// Gives back exactly `cells` numbers in the order of the data, flags still in them, or fails.
// Callers index the result by the map's size without checking it again.
std::vector<uint32_t> Decode(const std::string& file, const std::string& encoding,
                             const std::string& compression, const std::string& text, size_t cells) {
  if (encoding == "csv") {
    std::vector<uint32_t> g;
    uint64_t v = 0;
    bool digits = false;
    for (char c : text) {
      if (c >= '0' && c <= '9') {
        v = v * 10 + uint64_t(c - '0');
        // Tested after every digit, so v is at most 4294967295 before the next multiplication and
        // the 64-bit sum cannot overflow.
        if (v > 0xFFFFFFFFu) Fail(file, "a layer's CSV data has a number past 32 bits");
        digits = true;
      } else if (c == ',') {
        // Refuses two commas in a row and a comma at the start, either of which would shift the
        // cells after it.
        if (!digits) Fail(file, "a layer's CSV data has an empty field");
        g.push_back(uint32_t(v));
        v = 0;
        digits = false;
      } else if (c != ' ' && c != '\n' && c != '\r' && c != '\t') {
        Fail(file, "a layer's CSV data has the character '" + std::string(1, c) + "'");
      }
      // One cell too many is enough to refuse the layer, so the rest of a long text is not
      // gathered.
      if (g.size() > cells) break;
    }
    // The last number has no comma after it and is added here; if the text ends with a comma,
    // digits is false and nothing is added.
    if (digits) g.push_back(uint32_t(v));
    if (g.size() != cells)
      Fail(file,
           "a layer's CSV data has " + std::to_string(g.size()) + " cells, the map " + std::to_string(cells));
    return g;
  }
  if (encoding != "base64") Fail(file, "a layer's data in the encoding '" + encoding + "' is not known");
  std::vector<uint8_t> raw = Base64(file, text);
  if (compression == "zlib" || compression == "gzip")
    raw = Inflate(file, raw, cells * 4);
  else if (compression == "zstd")
    raw = Unzstd(file, raw, cells * 4);
  else if (!compression.empty())
    Fail(file, "a layer's data compressed with '" + compression + "' is not known");
  // For uncompressed data this is the only length check; the two decompressors have already held
  // their output to cells * 4 bytes.
  if (raw.size() != cells * 4)
    Fail(file,
         "a layer's data has " + std::to_string(raw.size() / 4) + " cells, the map " + std::to_string(cells));
  return Gids(file, raw);
}

// ---- Tilesets ----------------------------------------------------------------------------

struct TileInfo {
  bool solid = false;
  // Read from the first frame only; TilePixels draws that frame in place of the tile.
  int frame = -1;                  // the first animation frame's tile, or -1
  std::shared_ptr<Picture> image;  // a collection's own picture
};

struct Tileset {
  // For a tileset inside the map this is the map's own file. Relative picture names are resolved
  // from it as well, so it must be set before the tileset is read.
  std::string file;  // where it was read, for messages
  // The map's number for this tileset's tile 0: with firstGid 17, cell number 20 is local tile 3.
  uint32_t firstGid = 0;
  // A count of 0 turns off the check against it, and columns of 0 makes TilePixels work them out
  // from the picture's width.
  int count = 0, columns = 0, spacing = 0, margin = 0;
  std::shared_ptr<Picture> image;
  // Keyed by local tile number, and holds only tiles that the file says something about; a tile
  // missing here is not solid, not animated and cut from the shared picture.
  std::map<int, TileInfo> tiles;
};

// Used for the map's grid, for tilesets and for the single pictures of a collection, so all three
// refuse another size in the same words.
void CheckTileSize(const std::string& file, int w, int h) {
  if (w != 16 || h != 16)
    Fail(file, "tiles of " + std::to_string(w) + "x" + std::to_string(h) +
                   ": the engine's blocks are 16x16, the only tile size taken");
}

bool TrueText(const std::string& v) { return v == "true" || v == "1"; }

// A picture with a colour made transparent, as Tiled's `trans` does.
std::shared_ptr<Picture> LoadPicture(const std::string& file, const std::string& trans) {
  auto p = std::make_shared<Picture>(ReadPng(file));
  if (trans.size() >= 6) {
    // The colour may come with or without the #: "#FF00FF" and "FF00FF" both give 0xFF00FF.
    const std::string hex = trans[0] == '#' ? trans.substr(1) : trans;
    const unsigned long rgb = std::strtoul(hex.c_str(), nullptr, 16);
    // All 8 bits of each component must match. Only alpha is set to 0; the colour bytes stay as
    // they were.
    for (size_t i = 0; i + 3 < p->rgba.size(); i += 4)
      if (p->rgba[i] == uint8_t(rgb >> 16) && p->rgba[i + 1] == uint8_t(rgb >> 8) &&
          p->rgba[i + 2] == uint8_t(rgb))
        p->rgba[i + 3] = 0;
  }
  return p;
}

int IntAttr(const tinyxml2::XMLElement* e, const char* name, int fallback) {
  int v = fallback;
  // tinyxml2 leaves v alone when the attribute is missing or is no number, so the fallback stands
  // in both cases.
  e->QueryIntAttribute(name, &v);
  return v;
}
// A missing attribute and an empty one look the same to the callers, which test for empty.
std::string StrAttr(const tinyxml2::XMLElement* e, const char* name) {
  const char* v = e->Attribute(name);
  return v ? v : "";
}

// The first property named solid decides, even if another follows. Without a properties element p
// starts as null and the answer is false.
bool XmlSolid(const tinyxml2::XMLElement* e) {
  const tinyxml2::XMLElement* props = e->FirstChildElement("properties");
  for (const auto* p = props ? props->FirstChildElement("property") : nullptr; p;
       p = p->NextSiblingElement("property"))
    if (StrAttr(p, "name") == "solid") return TrueText(StrAttr(p, "value"));
  return false;
}

bool JsonSolid(const json& j) {
  if (!j.contains("properties") || !j["properties"].is_array()) return false;
  for (const json& p : j["properties"])
    if (p.is_object() && p.value("name", "") == "solid") {
      // The value may be a boolean, a number (anything but 0 is solid) or the text "true" or "1".
      // A property without a value becomes null, which is not solid.
      const json& v = p.contains("value") ? p["value"] : json();
      return v.is_boolean()  ? v.get<bool>()
             : v.is_number() ? v.get<double>() != 0
                             : v.is_string() && TrueText(v);
    }
  return false;
}

// Takes the root of a tileset file as well as a tileset element inside a map. The caller has set
// file and firstGid; firstGid is left alone here.
void ReadTilesetXml(Tileset& t, const tinyxml2::XMLElement* e) {
  // The fallback of 0 makes a missing tile size fail as 0x0 rather than pass as 16x16.
  CheckTileSize(t.file, IntAttr(e, "tilewidth", 0), IntAttr(e, "tileheight", 0));
  t.count = IntAttr(e, "tilecount", 0);
  t.columns = IntAttr(e, "columns", 0);
  t.spacing = IntAttr(e, "spacing", 0);
  t.margin = IntAttr(e, "margin", 0);
  if (const auto* img = e->FirstChildElement("image"))
    t.image = LoadPicture(Resolve(t.file, StrAttr(img, "source")), StrAttr(img, "trans"));
  for (const auto* tile = e->FirstChildElement("tile"); tile; tile = tile->NextSiblingElement("tile")) {
    // Creates the entry if it is not there yet. A tile without an id goes under -1, which the
    // lookups, with local numbers from 0 up, do not reach.
    TileInfo& info = t.tiles[IntAttr(tile, "id", -1)];
    info.solid = XmlSolid(tile);
    if (const auto* anim = tile->FirstChildElement("animation"))
      if (const auto* f = anim->FirstChildElement("frame")) info.frame = IntAttr(f, "tileid", -1);
    if (const auto* img = tile->FirstChildElement("image"))
      info.image = LoadPicture(Resolve(t.file, StrAttr(img, "source")), StrAttr(img, "trans"));
  }
}

// The JSON twin of ReadTilesetXml, with the same fields and fallbacks; a change in one belongs in
// the other. value() uses the fallback only for a missing field and throws when the type is wrong.
void ReadTilesetJson(Tileset& t, const json& j) {
  if (!j.is_object()) Fail(t.file, "a tileset that is no JSON object");
  CheckTileSize(t.file, j.value("tilewidth", 0), j.value("tileheight", 0));
  t.count = j.value("tilecount", 0);
  t.columns = j.value("columns", 0);
  t.spacing = j.value("spacing", 0);
  t.margin = j.value("margin", 0);
  if (j.contains("image") && j["image"].is_string())
    t.image = LoadPicture(Resolve(t.file, j["image"].get<std::string>()), j.value("transparentcolor", ""));
  if (j.contains("tiles") && j["tiles"].is_array())
    for (const json& tile : j["tiles"]) {
      if (!tile.is_object()) continue;
      TileInfo& info = t.tiles[tile.value("id", -1)];
      info.solid = JsonSolid(tile);
      if (tile.contains("animation") && tile["animation"].is_array() && !tile["animation"].empty() &&
          tile["animation"][0].is_object())
        info.frame = tile["animation"][0].value("tileid", -1);
      if (tile.contains("image") && tile["image"].is_string())
        info.image = LoadPicture(Resolve(t.file, tile["image"].get<std::string>()),
                                 tile.value("transparentcolor", ""));
    }
}

json ParseJson(const std::string& file, const std::string& text) {
  // With exceptions turned off, a syntax error comes back as a discarded value, so the message can
  // name the file.
  json j = json::parse(text, nullptr, false);
  if (j.is_discarded()) Fail(file, "not a JSON map or tileset Tiled writes");
  return j;
}

void ReadTilesetFile(Tileset& t, const std::string& file) {
  // Replaces the map's name set by the caller, so pictures are looked for from the tileset's own
  // folder and messages point at the right file.
  t.file = file;
  const std::string text = ReadText(file);
  // The contents decide the format, not the file name's ending.
  if (LooksXml(text)) {
    tinyxml2::XMLDocument doc;
    if (doc.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS || !doc.FirstChildElement("tileset"))
      Fail(file, "not a tileset Tiled writes (.tsx)");
    ReadTilesetXml(t, doc.FirstChildElement("tileset"));
  } else {
    ReadTilesetJson(t, ParseJson(file, text));
  }
}

// ---- The map -----------------------------------------------------------------------------

struct Layer {
  std::string name;
  bool solid = false;
  // Only the horizontal factor is kept; Build turns it into the plane's scroll factor.
  double parallax = 1;
  // Row by row, width * height of them, with the flip bits still in.
  std::vector<uint32_t> gids;
};

struct Reading {
  std::string file;
  int width = 0, height = 0;
  std::vector<Tileset> tilesets;
  std::vector<Layer> layers;  // the tile layers taken, in the order Tiled draws them
  MapImport out;
  // Goes on counting past kMapPlanes although further layers are not stored, so the refusal in
  // ReadMapBytes can tell the true number.
  int tileLayers = 0;  // visible tile layers met, taken or not
  void Note(const std::string& what) { out.notes.push_back(file + ": " + what); }
};

// Has to run before any layer is read: it sets the width and height from which the readers work
// out how many cells a layer must have.
void CheckMap(Reading& r, const std::string& orientation, bool infinite, int tw, int th, int w, int h) {
  if (orientation != "orthogonal") Fail(r.file, "an " + orientation + " map: only orthogonal maps are taken");
  if (infinite) Fail(r.file, "an infinite map: only maps of a fixed size are taken (resize it in Tiled)");
  CheckTileSize(r.file, tw, th);
  if (w < 1 || h < 1) Fail(r.file, "a map of " + std::to_string(w) + "x" + std::to_string(h) + " tiles");
  r.width = w;
  r.height = h;
}

void TakeBackground(Reading& r, const std::string& colour) {
  if (colour.empty()) return;
  std::string hex = colour[0] == '#' ? colour.substr(1) : colour;
  // Eight digits start with alpha, which is dropped: "#80102030" becomes "102030".
  if (hex.size() == 8) hex = hex.substr(2);  // #AARRGGBB
  // A colour of another length is passed over, not refused; the map then counts as having no
  // background.
  if (hex.size() != 6) return;
  const unsigned long rgb = std::strtoul(hex.c_str(), nullptr, 16);
  r.out.hasBackground = true;
  r.out.background[0] = uint8_t(rgb >> 16);
  r.out.background[1] = uint8_t(rgb >> 8);
  r.out.background[2] = uint8_t(rgb);
}

// A tile layer's attributes that the engine does not show, each noted.
void NoteLooks(Reading& r, const std::string& name, double opacity, double ox, double oy,
               const std::string& tint, double px, double py) {
  // The readers pass 1 and 0 for attributes that are missing, so these exact comparisons give no
  // note for a layer that leaves them out.
  if (opacity != 1) r.Note("the opacity of tile layer '" + name + "' ignored (drawn opaque)");
  if (ox != 0 || oy != 0) r.Note("the offset of tile layer '" + name + "' ignored");
  if (!tint.empty()) r.Note("the tint of tile layer '" + name + "' ignored");
  // Compared with px and not with 1: a layer with both factors at 0.5 gets no note, one with 0.5
  // across and 1 down does.
  if (py != px)
    r.Note("the vertical parallax of tile layer '" + name +
           "' ignored: the horizontal one is its scroll factor");
}

// Hidden layers are not counted, so they take up no plane and cannot push a map past the limit.
bool TakeTileLayer(Reading& r, const std::string& name, bool visible) {
  if (!visible) {
    r.Note("hidden tile layer '" + name + "' ignored");
    return false;
  }
  ++r.tileLayers;
  return true;
}

void ReadXml(Reading& r, const std::string& text) {
  tinyxml2::XMLDocument doc;
  if (doc.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS || !doc.FirstChildElement("map"))
    Fail(r.file, "not a map Tiled writes (.tmx)");
  const tinyxml2::XMLElement* m = doc.FirstChildElement("map");
  CheckMap(r, StrAttr(m, "orientation"), IntAttr(m, "infinite", 0) != 0, IntAttr(m, "tilewidth", 0),
           IntAttr(m, "tileheight", 0), IntAttr(m, "width", 0), IntAttr(m, "height", 0));
  TakeBackground(r, StrAttr(m, "backgroundcolor"));
  // One pass in document order. Cells are stored as raw numbers and matched to tilesets later in
  // Build, so it does not matter whether a tileset stands before or after the layers using it.
  for (const auto* e = m->FirstChildElement(); e; e = e->NextSiblingElement()) {
    const std::string kind = e->Name();
    const std::string name = StrAttr(e, "name");
    if (kind == "tileset") {
      Tileset t;
      t.file = r.file;
      // The first number is always taken from the map, also for a tileset in its own file, since
      // it depends on where this map placed the tileset.
      t.firstGid = uint32_t(IntAttr(e, "firstgid", 0));
      if (e->Attribute("source"))
        ReadTilesetFile(t, Resolve(r.file, StrAttr(e, "source")));
      else
        ReadTilesetXml(t, e);
      r.tilesets.push_back(std::move(t));
    } else if (kind == "objectgroup") {
      r.Note("object layer '" + name + "' ignored");
    } else if (kind == "imagelayer") {
      r.Note("image layer '" + name + "' ignored");
    } else if (kind == "group") {
      // The children are not visited, so tile layers inside a group are neither drawn nor counted.
      r.Note("group layer '" + name + "' ignored, with the layers in it");
    } else if (kind == "layer") {
      if (!TakeTileLayer(r, name, IntAttr(e, "visible", 1) != 0)) continue;
      if (r.tileLayers > kMapPlanes) continue;  // refused once they are counted
      // The defaults for missing attributes; the Query calls below leave a variable as it is when
      // there is nothing to read.
      double opacity = 1, ox = 0, oy = 0, px = 1, py = 1;
      e->QueryDoubleAttribute("opacity", &opacity);
      e->QueryDoubleAttribute("offsetx", &ox);
      e->QueryDoubleAttribute("offsety", &oy);
      e->QueryDoubleAttribute("parallaxx", &px);
      e->QueryDoubleAttribute("parallaxy", &py);
      NoteLooks(r, name, opacity, ox, oy, StrAttr(e, "tintcolor"), px, py);
      Layer l;
      l.name = name;
      l.solid = XmlSolid(e);
      l.parallax = px;
      const size_t cells = size_t(r.width) * size_t(r.height);
      const tinyxml2::XMLElement* data = e->FirstChildElement("data");
      if (!data) Fail(r.file, "tile layer '" + name + "' has no data");
      if (data->FirstChildElement("chunk"))
        Fail(r.file, "tile layer '" + name + "' in chunks: an infinite map");
      const std::string encoding = StrAttr(data, "encoding");
      if (encoding.empty()) {
        // Without an encoding each cell is a tile element of its own. The loop may go one past the
        // right count, which is enough for the check below to see that there are too many.
        for (const auto* t = data->FirstChildElement("tile"); t && l.gids.size() <= cells;
             t = t->NextSiblingElement("tile")) {
          // A tile element without a gid is an empty cell.
          unsigned gid = 0;
          t->QueryUnsignedAttribute("gid", &gid);
          l.gids.push_back(gid);
        }
        if (l.gids.size() != cells)
          Fail(r.file, "tile layer '" + name + "' has " + std::to_string(l.gids.size()) + " cells, the map " +
                           std::to_string(cells));
      } else {
        // GetText gives null for an element without text; it is passed on as an empty string,
        // which Decode refuses for having no cells.
        l.gids = Decode(r.file, encoding, StrAttr(data, "compression"),
                        data->GetText() ? data->GetText() : "", cells);
      }
      r.layers.push_back(std::move(l));
    }
  }
}

void ReadJson(Reading& r, const std::string& text) {
  const json m = ParseJson(r.file, text);
  // Only the layers are required. A map without tilesets can still be read, and fails later in
  // TilePixels if a cell names a tile.
  if (!m.is_object() || !m.contains("layers") || !m["layers"].is_array())
    Fail(r.file, "not a map Tiled writes (.tmj)");
  CheckMap(r, m.value("orientation", ""), m.value("infinite", false), m.value("tilewidth", 0),
           m.value("tileheight", 0), m.value("width", 0), m.value("height", 0));
  TakeBackground(r, m.value("backgroundcolor", ""));
  if (m.contains("tilesets") && m["tilesets"].is_array())
    for (const json& tj : m["tilesets"]) {
      if (!tj.is_object()) Fail(r.file, "a tileset that is no JSON object");
      Tileset t;
      t.file = r.file;
      t.firstGid = tj.value("firstgid", 0u);
      if (tj.contains("source") && tj["source"].is_string())
        ReadTilesetFile(t, Resolve(r.file, tj["source"].get<std::string>()));
      else
        ReadTilesetJson(t, tj);
      r.tilesets.push_back(std::move(t));
    }
  for (const json& e : m["layers"]) {
    if (!e.is_object()) Fail(r.file, "a layer that is no JSON object");
    const std::string kind = e.value("type", ""), name = e.value("name", "");
    if (kind == "objectgroup") {
      r.Note("object layer '" + name + "' ignored");
    } else if (kind == "imagelayer") {
      r.Note("image layer '" + name + "' ignored");
    } else if (kind == "group") {
      r.Note("group layer '" + name + "' ignored, with the layers in it");
    } else if (kind == "tilelayer") {
      if (!TakeTileLayer(r, name, e.value("visible", true))) continue;
      // Further layers are counted but not decoded, since ReadMapBytes refuses the map anyway.
      if (r.tileLayers > kMapPlanes) continue;
      NoteLooks(r, name, e.value("opacity", 1.0), e.value("offsetx", 0.0), e.value("offsety", 0.0),
                e.value("tintcolor", ""), e.value("parallaxx", 1.0), e.value("parallaxy", 1.0));
      Layer l;
      l.name = name;
      l.solid = JsonSolid(e);
      l.parallax = e.value("parallaxx", 1.0);
      const size_t cells = size_t(r.width) * size_t(r.height);
      if (e.contains("chunks")) Fail(r.file, "tile layer '" + name + "' in chunks: an infinite map");
      if (!e.contains("data")) Fail(r.file, "tile layer '" + name + "' has no data");
      const json& d = e["data"];
      if (d.is_array()) {
        if (d.size() != cells)
          Fail(r.file, "tile layer '" + name + "' has " + std::to_string(d.size()) + " cells, the map " +
                           std::to_string(cells));
        for (const json& g : d) {
          // Refuses negative numbers, fractions and text. The range is tested on 64 bits, because
          // reading straight into 32 would cut a larger number down to some other tile.
          if (!g.is_number_unsigned() || g.get<uint64_t>() > 0xFFFFFFFFu)
            Fail(r.file, "tile layer '" + name + "' has a cell that is no tile number");
          l.gids.push_back(g.get<uint32_t>());
        }
      } else if (d.is_string()) {
        // Text in JSON counts as base64 when no encoding is named; cells as CSV would normally be
        // the array handled above.
        l.gids = Decode(r.file, e.value("encoding", "base64"), e.value("compression", ""),
                        d.get<std::string>(), cells);
      } else {
        Fail(r.file, "tile layer '" + name + "' has data that is neither numbers nor text");
      }
      r.layers.push_back(std::move(l));
    }
  }
}

// The pixels of a tile as drawn with `flips`, RGBA, 16x16.
std::vector<uint8_t> TilePixels(const Reading& r, uint32_t gid) {
  const uint32_t id = gid & kGidMask;
  const Tileset* ts = nullptr;
  // The owner is the tileset with the highest first number not above id, whatever order they are
  // listed in. With first numbers 1 and 101, tile 120 belongs to the second, as local tile 19.
  for (const Tileset& t : r.tilesets)
    if (t.firstGid <= id && (!ts || t.firstGid > ts->firstGid)) ts = &t;
  if (!ts || id == 0) Fail(r.file, "the tile number " + std::to_string(id) + " is in no tileset");
  int local = int(id - ts->firstGid);
  auto info = ts->tiles.find(local);
  // An animated tile is drawn as its first frame. This is a single step: if that frame is animated
  // too, its own animation is not followed.
  if (info != ts->tiles.end() && info->second.frame >= 0) local = info->second.frame;
  // Looked up again because the frame, not the tile, decides which picture is used.
  info = ts->tiles.find(local);
  const Picture* pic = ts->image.get();
  int x0 = 0, y0 = 0;
  // In a collection the tile is its whole picture, so the corner stays at 0,0 and the picture
  // itself must be 16x16.
  if (info != ts->tiles.end() && info->second.image) {
    pic = info->second.image.get();
    CheckTileSize(pic->file, pic->width, pic->height);
  } else {
    if (!pic) Fail(ts->file, "tile " + std::to_string(local) + " has no picture");
    // The last column has no spacing after it, so one spacing is added before dividing. A picture
    // 67 wide with margin 0 and spacing 1 gives (67 + 1) / 17 = 4 columns.
    const int columns =
        ts->columns > 0 ? ts->columns : (pic->width - 2 * ts->margin + ts->spacing) / (16 + ts->spacing);
    if (local < 0 || columns <= 0 || (ts->count > 0 && local >= ts->count))
      Fail(ts->file, "the tile number " + std::to_string(id) + " is past the tileset's tiles");
    // With those 4 columns, local tile 5 is column 1 of row 1, and its corner is at 17,17.
    x0 = ts->margin + local % columns * (16 + ts->spacing);
    y0 = ts->margin + local / columns * (16 + ts->spacing);
    // Without this, the copy below would run on into the next pixel row at the right edge, or past
    // the end of the pixels at the bottom.
    if (x0 + 16 > pic->width || y0 + 16 > pic->height)
      Fail(pic->file, "tile " + std::to_string(local) + " lies past the picture's " +
                          std::to_string(pic->width) + "x" + std::to_string(pic->height) + " pixels");
  }
  std::vector<uint8_t> px(16 * 16 * 4);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      // Tiled flips the axes first, then horizontally, then vertically.
      int sx = gid & kFlipH ? 15 - x : x, sy = gid & kFlipV ? 15 - y : y;
      // The loop goes from the drawn pixel back to its source, so the steps run backwards: the
      // mirrorings are undone first, the axis swap last. With the horizontal and diagonal flags,
      // drawn pixel 0,0 becomes 15,0 and after the swap 0,15: the bottom left corner moves to the
      // top left, a quarter turn clockwise.
      if (gid & kFlipD) std::swap(sx, sy);
      std::memcpy(&px[size_t(y * 16 + x) * 4],
                  &pic->rgba[(size_t(y0 + sy) * size_t(pic->width) + size_t(x0 + sx)) * 4], 4);
    }
  return px;
}

// Looks at the tile itself, not at the animation frame drawn for it. A number in no tileset is
// simply not solid here; Build goes on to TilePixels, which refuses it.
bool TileSolid(const Reading& r, uint32_t gid) {
  const uint32_t id = gid & kGidMask;
  const Tileset* ts = nullptr;
  for (const Tileset& t : r.tilesets)
    if (t.firstGid <= id && (!ts || t.firstGid > ts->firstGid)) ts = &t;
  if (!ts) return false;
  const auto info = ts->tiles.find(int(id - ts->firstGid));
  return info != ts->tiles.end() && info->second.solid;
}

MapImport Build(Reading& r) {
  MapImport& m = r.out;
  m.planes = int(r.layers.size());
  m.width = r.width;
  m.height = r.height;
  const size_t cells = size_t(r.width) * size_t(r.height);
  std::map<std::pair<uint32_t, bool>, uint16_t> used;  // tile with flips, solid: its block
  // Every cell starts as kNoTile, so the loop can just skip the empty ones.
  m.cells.assign(cells * r.layers.size(), kNoTile);
  // The top layer is drawn in front: plane 0.
  for (size_t k = 0; k < r.layers.size(); ++k) {
    // Tiled lists the bottom layer first. Of three layers, plane 0 takes index 2 and plane 2 takes
    // index 0.
    const Layer& l = r.layers[r.layers.size() - 1 - k];
    m.factors.push_back(platform::ToReal6(l.parallax).bytes);
    for (int row = 0; row < r.height; ++row)
      for (int col = 0; col < r.width; ++col) {
        // The hexagonal flag means nothing on an orthogonal map. Left in, it would make the same
        // tile count as two different blocks.
        const uint32_t gid = l.gids[size_t(row) * size_t(r.width) + size_t(col)] & ~kHexRotate;
        // Layers are read row by row, but planes are stored column by column. In a map 10 wide and
        // 4 high, column 2 of row 1 is read at 12 and written at 9.
        uint16_t& cell = m.cells[k * cells + size_t(col) * size_t(r.height) + size_t(row)];
        if ((gid & kGidMask) == 0) {
          m.anyEmpty = true;
          continue;
        }
        const bool solid = l.solid || TileSolid(r, gid);
        // Flags belong to a block, not to a cell, so a tile that is solid in one layer and not in
        // another needs two blocks with the same pixels.
        const auto found = used.find({gid, solid});
        if (found != used.end()) {
          cell = found->second;
          continue;
        }
        // Counts this map's tiles alone; AddMap checks again with the blocks already there.
        if (used.size() >= size_t(kMaxBlocks))
          Fail(r.file, "more than the engine's " + std::to_string(kMaxBlocks) +
                           " blocks: every tile used, each flip or rotation of it and each tile both solid "
                           "and not is a block of its own");
        const std::vector<uint8_t> px = TilePixels(r, gid);
        // Each tile adds 1024 bytes, 16 rows of 16 pixels, so the tiles form one picture 16 wide
        // with tile n starting at pixel row 16 * n.
        m.tiles.rgba.insert(m.tiles.rgba.end(), px.begin(), px.end());
        m.flags.push_back(solid ? kFlagSolid : 0);
        // The size before the insertion is the new tile's index, so this has to come before the
        // next line. Pixels, flags and this number stay in step because all three grow once per
        // new tile.
        cell = uint16_t(used.size());
        used[{gid, solid}] = cell;
      }
  }
  m.tiles.file = r.file;
  m.tiles.width = 16;
  // 0 when all cells are empty; callers take that as a sign that there is no picture to use.
  m.tiles.height = int(used.size()) * 16;
  return m;
}

}  // namespace

// The file name serves for messages and as the starting point for tilesets and pictures, which are
// still read from disk; only the map's own text comes from memory.
MapImport ReadMapBytes(const std::string& bytes, const std::string& file) {
  Reading r;
  r.file = file;
  if (LooksXml(bytes)) {
    ReadXml(r, bytes);
  } else {
    // A field of the wrong type (a boolean for a number, ...) is the file's fault, not the tool's.
    try {
      ReadJson(r, bytes);
    } catch (const json::exception& e) {
      // Gives the library's type errors the same form as other refusals. An InputError thrown by
      // Fail inside ReadJson is no json exception and passes through untouched.
      Fail(file, std::string("not a map Tiled writes (.tmj): ") + e.what());
    }
  }
  // A map with nothing to draw would make a file with no level, which no one asks --map for.
  if (r.tileLayers == 0) Fail(file, "no visible tile layer: the map has nothing to make a level of");
  // Tested before the size below, since r.layers does not hold the layers past the limit.
  if (r.tileLayers > kMapPlanes)
    Fail(file, std::to_string(r.tileLayers) + " tile layers: the engine has " + std::to_string(kMapPlanes) +
                   " planes, one a layer");
  // Larger than the planes hold: refused before a cell is looked at.
  const uint64_t bytesNeeded = uint64_t(r.width) * uint64_t(r.height) * r.layers.size();
  if (bytesNeeded > kMapBytes)
    Fail(file, "a map of " + std::to_string(r.width) + "x" + std::to_string(r.height) + " tiles in " +
                   std::to_string(r.layers.size()) + " layers needs " + std::to_string(bytesNeeded) +
                   " bytes, more than the 65536 the planes' maps share");
  return Build(r);
}

MapImport ReadMap(const std::string& file) { return ReadMapBytes(ReadText(file), file); }

// Expects the colour values of m.tiles, one byte a pixel, or an empty list when the map uses no
// tiles. Call it after all other blocks are added, since first is taken from their count.
void AddMap(Images& out, const MapImport& m, const std::vector<uint8_t>& values) {
  const int first = int(out.blocks.size() / 256), count = m.tiles.height / 16;
  // Empty cells show block 255, transparent while the blocks do not reach it.
  const int need = first + count + (m.anyEmpty ? 1 : 0);
  if (need > kMaxBlocks)
    throw InputError(m.tiles.file + ": " + std::to_string(count) + " tiles" +
                     (m.anyEmpty ? " and empty cells" : "") + " need blocks up to " +
                     std::to_string(need - 1) + ", past the last of the kit's 256 (0..255)" +
                     (m.anyEmpty ? ", one kept transparent for the empty cells" : ""));
  // The picture is one block wide, so its blocks are added in tile order and tile c becomes block
  // first + c.
  if (count > 0) AddBlocks(out, m.tiles.file + " (its tiles)", 16, m.tiles.height, values);
  // The blocks from --blocks have no flags of their own and get 0, which puts the map's first flag
  // at index first, beside its block.
  out.flags.resize(size_t(first), 0);
  out.flags.insert(out.flags.end(), m.flags.begin(), m.flags.end());
  out.planes = m.planes;
  out.mapWidth = uint16_t(m.width);
  out.mapHeight = uint16_t(m.height);
  out.factors = m.factors;
  // The level's cells replace what was there, unlike the blocks, which are added to.
  out.maps.clear();
  // The check at the top keeps first + c at 255 or below, and below 255 when there are empty
  // cells, so the cast loses nothing and no tile is taken for an empty cell.
  for (uint16_t c : m.cells) out.maps.push_back(c == kNoTile ? uint8_t(255) : uint8_t(first + c));
  out.notes.push_back("map: " + m.tiles.file + ", " + std::to_string(m.planes) + " planes of " +
                      std::to_string(m.width) + "x" + std::to_string(m.height) + " blocks");
}

}  // namespace mxi

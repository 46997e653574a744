// The sample notices: pictures drawn with cairo (PNG through cairo, JPEG through libjpeg-turbo)
// so a fresh service has news to show.
#include "Notices.h"

#include <cairo.h>
#include <jpeglib.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "Web.h"

namespace hmservice {
namespace {

// Followed directly by a picture's name in NoticeList's addresses, so the closing slash is needed.
constexpr const char* kPictureRoute = "/notices/pictures/";

// found tells whether the file opened, not whether it held anything: an empty file gives true and
// an empty string, and so still takes the place of the sample.
std::string ReadFile(const std::string& path, bool& found) {
  std::ifstream f(path, std::ios::binary);
  found = bool(f);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// cairo hands the PNG over in pieces, so each call adds to the vector that Png passes as closure.
cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::vector<uint8_t>*>(closure);
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

// A picture of the sample: a diagonal gradient between two colours with a few notes and its
// text; the slides are 252 x 59, the list pictures 45 x 45.
cairo_surface_t* DrawPicture(int w, int h, double hue, const char* text) {
  // RGB24 keeps a pixel in a 32-bit word, red in bits 16 to 23, green in 8 to 15, blue in 0 to 7.
  // Jpeg unpacks this very layout, so the two must change together.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t* cr = cairo_create(s);
  cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, w, h);
  // A rising hue moves the start colour from blue towards red: 0.1 gives (0.20, 0.25, 0.52), 0.9
  // gives (0.60, 0.25, 0.28).
  cairo_pattern_add_color_stop_rgb(g, 0, 0.15 + 0.5 * hue, 0.25, 0.55 - 0.3 * hue);
  cairo_pattern_add_color_stop_rgb(g, 1, 0.08, 0.12 + 0.3 * hue, 0.25);
  cairo_set_source(cr, g);
  cairo_paint(cr);
  cairo_pattern_destroy(g);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.35);
  for (int i = 0; i < 3; ++i) {
    // On a 252 x 59 slide the heads sit at x = 138.6, 171.4 and 204.1; the middle one is higher, y
    // = 29.5 against 36.6, as y grows downwards.
    double x = w * (0.55 + 0.13 * i), y = h * (0.62 - 0.12 * (i % 2));
    cairo_arc(cr, x, y, h * 0.09, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_rectangle(cr, x + h * 0.07, y - h * 0.45, 1.5, h * 0.45);
    cairo_fill(cr);
  }
  cairo_select_font_face(cr, "WenQuanYi Micro Hei", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  // A height above 50 picks the slide's text size and position, a lower one those of the list
  // pictures.
  cairo_set_font_size(cr, h > 50 ? 17 : 13);
  cairo_set_source_rgb(cr, 0.95, 0.96, 0.98);
  cairo_move_to(cr, h > 50 ? 12 : 6, h > 50 ? h * 0.62 : h * 0.6);
  cairo_show_text(cr, text);
  cairo_destroy(cr);
  // Jpeg reads the pixel memory directly, so pending drawing must reach it first. The caller owns
  // the returned surface.
  cairo_surface_flush(s);
  return s;
}

bool Png(cairo_surface_t* s, std::vector<uint8_t>& out) {
  out.clear();
  return cairo_surface_write_to_png_stream(s, Append, &out) == CAIRO_STATUS_SUCCESS;
}

bool Jpeg(cairo_surface_t* s, std::vector<uint8_t>& out) {
  int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  int stride = cairo_image_surface_get_stride(s);
  const unsigned char* px = cairo_image_surface_get_data(s);
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  // With a null buffer and size 0 the library allocates the memory and enlarges it as needed; it
  // is ours to release with free.
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = JDIMENSION(w);
  c.image_height = JDIMENSION(h);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, so that must be set before, and the quality after, or
  // it would be overwritten.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 88, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<unsigned char> row(size_t(w) * 3);
  while (c.next_scanline < c.image_height) {
    // Rows lie stride bytes apart, which may be more than 4 * w. jpeg_write_scanlines advances
    // next_scanline, and that ends the loop.
    const auto* src = reinterpret_cast<const uint32_t*>(px + size_t(stride) * c.next_scanline);
    for (int x = 0; x < w; ++x) {
      // The casts keep the low byte: 0x00334455 becomes 0x33, 0x44, 0x55.
      row[size_t(x) * 3] = uint8_t(src[x] >> 16);
      row[size_t(x) * 3 + 1] = uint8_t(src[x] >> 8);
      row[size_t(x) * 3 + 2] = uint8_t(src[x]);
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  // mem and size are final only after jpeg_finish_compress, so the copy has to wait for it.
  out.assign(mem, mem + size);
  free(mem);
  return !out.empty();
}

// jpeg picks the encoder, while NoticePicture takes the content type from the name's ending, so
// flag and ending must agree.
struct SamplePicture {
  int w, h;
  double hue;
  const char* text;
  bool jpeg;
};

// Built once, on first use. The keys are the names that NoticeList puts into its sample addresses;
// a name changed here must change there too.
const std::map<std::string, SamplePicture>& SamplePictures() {
  static const std::map<std::string, SamplePicture> pictures = {
      {"slide1.png", {252, 59, 0.1, "新风格上线：民谣吉他", false}},
      {"slide2.jpg", {252, 59, 0.8, "哼唱成曲 一键伴奏", true}},
      {"item1.png", {45, 45, 0.3, "新", false}},
      {"item2.jpg", {45, 45, 0.6, "曲", true}},
      {"item3.png", {45, 45, 0.9, "谱", false}},
  };
  return pictures;
}

struct Item {
  std::string name, url, author, picture;
};

// The items form an object keyed by position, not an array: the second one is added as
// ,"1":{"name":... with its comma in front.
std::string Group(int kind, const std::string& title, const std::vector<Item>& items) {
  std::string out = "{\"type\":" + std::to_string(kind) + ",\"title\":" + JsonText(title) + ",\"flag\":1,\"items\":{";
  for (size_t i = 0; i < items.size(); ++i) {
    const Item& it = items[i];
    out += (i ? "," : "") + JsonText(std::to_string(i)) + ":{\"name\":" + JsonText(it.name) +
           ",\"file\":\"\",\"url\":" + JsonText(it.url) + ",\"author\":" + JsonText(it.author) +
           ",\"picture\":" + JsonText(it.picture) + "}";
  }
  return out + "}}";
}

// NoticePicture joins the name to a folder path, so this check keeps it to one file there: no
// slash gets through, and the leading dot rule stops "..".
bool PlainName(const std::string& name) {
  if (name.empty() || name.size() > 64 || name[0] == '.') return false;
  for (unsigned char c : name)
    if (!std::isalnum(c) && c != '.' && c != '-' && c != '_') return false;
  return true;
}

}  // namespace

// An own list is returned as it stands, without a check of its JSON and without base being put
// into it.
std::string NoticeList(const std::string& stateFolder, const std::string& base) {
  bool found = false;
  std::string own = ReadFile(stateFolder + "/noticelist.json", found);
  if (found) return own;
  std::string pic = base + kPictureRoute;
  std::string groups[] = {
      Group(1, "", {{"新风格上线：民谣吉他", base + "/song.html?id=1001", "", pic + "slide1.png"},
                    {"哼唱成曲，一键伴奏", base + "/help/video.html", "", pic + "slide2.jpg"}}),
      Group(2, "", {{"欢迎使用 Harmora 本地服务", base + "/user/notices.html", "", ""},
                    {"本周推荐：十首流行伴奏风格", base + "/song.html?id=1002", "", ""},
                    {"帮助中心已更新常见问题", "", "", ""}}),
      Group(3, "最新消息", {{"新风格《清晨的吉他》发布", base + "/song.html?id=1001", "Harmora 编辑部", pic + "item1.png"},
                            {"用户作品《夏夜》入选精选", base + "/song.html?id=2001", "作者：小林", pic + "item2.jpg"}}),
      Group(3, "使用技巧", {{"如何用哼唱写出第一首歌", base + "/help/video.html", "Harmora 帮助中心", pic + "item3.png"},
                            {"和弦行的快捷键一览", base + "/user/notices.html", "", ""}}),
  };
  std::string out = "{";
  // The bound must match the number of groups above; their keys run from "g0" to "g3".
  for (size_t i = 0; i < 4; ++i) out += (i ? ",\"g" : "\"g") + std::to_string(i) + "\":" + groups[i];
  return out + "}\n";
}

bool NoticePicture(const std::string& stateFolder, const std::string& name, std::vector<uint8_t>& bytes,
                   std::string& type) {
  if (!PlainName(name)) return false;
  std::string lower;
  for (char c : name) lower += char(std::tolower(static_cast<unsigned char>(c)));
  // The length test comes first because size() - n would wrap round for a name shorter than the
  // ending.
  auto ends = [&](const char* e) {
    size_t n = std::strlen(e);
    return lower.size() >= n && lower.compare(lower.size() - n, n, e) == 0;
  };
  type = ends(".png") ? "image/png" : ends(".jpg") || ends(".jpeg") ? "image/jpeg" : ends(".gif") ? "image/gif"
                                                                                                  : "application/octet-stream";
  bool found = false;
  // Only the type ignores case. File and sample are looked up by the name as given, so
  // "Slide1.PNG" does not find the sample "slide1.png".
  std::string own = ReadFile(stateFolder + "/noticepictures/" + name, found);
  if (found) {
    bytes.assign(own.begin(), own.end());
    return true;
  }
  auto it = SamplePictures().find(name);
  if (it == SamplePictures().end()) return false;
  const SamplePicture& p = it->second;
  // Samples are drawn and encoded anew for each request; nothing is cached.
  cairo_surface_t* s = DrawPicture(p.w, p.h, p.hue, p.text);
  bool ok = p.jpeg ? Jpeg(s, bytes) : Png(s, bytes);
  cairo_surface_destroy(s);
  return ok;
}

}  // namespace hmservice

// The sample sources.
//
//   class_code_points            which character a class is drawn as
//   SourceDef tables             the fonts and stroke data of each source
//   draw_printed                 one printed sample
//   draw_font_handwriting        one handwriting-font sample
//   draw_pen                     one pen-stroke sample (Hershey or kanji strokes)
//   run_jobs                     the class x source x resolution jobs, on threads
//   printed_samples, distorted_printed_samples, handwriting_samples,
//   heldout_samples, mnist_samples
#include "tools/dicbuild/sources/sources.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/files.h"
#include "platform/text.h"
#include "tools/dicbuild/sources/raster.h"
#include "tools/dicdata/hershey.h"
#include "tools/dicdata/idx.h"
#include "tools/dicdata/strokes.h"

#ifndef DICBUILD_TRAINING_DATA
// With no configured data folder the default stroke file is empty, and load_stroke_data then
// refuses any request that needs kanji strokes.
#define DICBUILD_TRAINING_DATA ""
#endif
#ifndef DICBUILD_MNIST_FOLDER
// An empty default folder makes mnist_samples return no samples rather than fail.
#define DICBUILD_MNIST_FOLDER ""
#endif

namespace dicbuild {

std::string default_strokes_file() {
  const std::string base = DICBUILD_TRAINING_DATA;
  return base.empty() ? std::string() : base + "/kanji-strokes/medians.tsv";
}

std::string default_mnist_folder() { return DICBUILD_MNIST_FOLDER; }

namespace {

// Splits a two-byte code into its lead (high) and trail (low) bytes, or uses one byte, and
// converts it; 0 means no character, returned when conversion fails or gives anything but exactly
// one UTF-16 unit, so characters outside the basic plane are refused.
char32_t utf16_single(uint16_t sjis) {
  std::string bytes;
  if (sjis >= 0x100) bytes = {static_cast<char>(sjis >> 8), static_cast<char>(sjis & 0xFF)};
  else bytes = {static_cast<char>(sjis)};
  std::u16string wide;
  if (!plat::sjis_to_utf16(bytes, wide) || wide.size() != 1) return 0;
  return wide[0];
}

// Half-width katakana occupy one-byte codes 0xA1 to 0xDF.
bool one_byte_kana(uint16_t sjis) { return sjis >= 0xA1 && sjis <= 0xDF; }
// Digit classes are the one-byte digits 0x30-0x39 and the two-byte full-width digits
// 0x824F-0x8258.
bool is_digit_class(uint16_t c) { return (c >= 0x30 && c <= 0x39) || (c >= 0x824F && c <= 0x8258); }
bool is_katakana_class(uint16_t c) { return one_byte_kana(c) || (c >= 0x8340 && c <= 0x8396); }
// Every two-byte code from 0x889F up counts as kanji, and only those classes make
// handwriting_samples load the kanji stroke file.
bool is_kanji_class(uint16_t c) { return c >= 0x889F; }
bool is_ascii_class(uint16_t c) { return c >= 0x21 && c <= 0x7E; }

}  // namespace

// Returns the code points a class may be drawn as, in order of preference; font_code takes the
// first one a font has. An empty list means the class is never drawn, so no jobs are made for it.
std::vector<char32_t> class_code_points(uint16_t sjis, SampleKind kind) {
  if (sjis == 0x5C) return {U'\u00A5', U'\\'};   // the yen sign of JIS X 0201
  if (sjis == 0x7E) return {U'\u203E', U'~'};    // its overline
  if (sjis < 0x100) {
    // Space, control codes, DEL, 0x80-0xA0 and one-byte codes above 0xDF have no drawable form.
    if (sjis <= 0x20 || sjis == 0x7F || (sjis >= 0x80 && sjis < 0xA1) || sjis > 0xDF) return {};
    if (one_byte_kana(sjis) && kind != SampleKind::kPrintedAnk) {
      // Written in a box, a one-byte katakana is the full-width letter.
      const char32_t wide = utf16_single(static_cast<uint16_t>(plat::mbbtombc(sjis)));
      // The half-width form follows as the second choice, for fonts without the full-width letter;
      // printed one-byte kana skip this branch and are drawn only as the half-width character.
      const char32_t narrow = utf16_single(sjis);
      std::vector<char32_t> out;
      if (wide != 0) out.push_back(wide);
      if (narrow != 0) out.push_back(narrow);
      return out;
    }
  }
  const char32_t c = utf16_single(sjis);
  if (c == 0) return {};
  return {c};
}

namespace {

// ---------------------------------------------------------------- sources

enum class Drawn { kFont, kHershey, kStrokes };

struct SourceDef {
  const char* name;
  Drawn how;
  testkit::Font font;
  const char* jhf;  // Hershey file name
};

// Hershey files are read from this fixed folder; load_stroke_data skips any that are not there, so
// their sources simply make no jobs.
constexpr const char* kHersheyFolder = "/usr/share/hershey-fonts/";

// A source's index in its table is part of every sample seed, so inserting or reordering entries
// changes the samples of the sources after it.
constexpr SourceDef kPrintedSources[] = {
    {"ocrb", Drawn::kFont, testkit::Font::OcrB, nullptr},
    {"dejavu", Drawn::kFont, testkit::Font::DejaVuSans, nullptr},
    {"ipag", Drawn::kFont, testkit::Font::IpaGothic, nullptr},
    {"ipaexm", Drawn::kFont, testkit::Font::IpaexMincho, nullptr},
    {"takao", Drawn::kFont, testkit::Font::TakaoGothic, nullptr},
};

constexpr SourceDef kHandwritingSources[] = {
    {"klee", Drawn::kFont, testkit::Font::KleeOne, nullptr},
    {"klee-semibold", Drawn::kFont, testkit::Font::KleeOneBold, nullptr},
    {"seto", Drawn::kFont, testkit::Font::Seto, nullptr},
    {"hershey-futural", Drawn::kHershey, testkit::Font::OcrB, "futural.jhf"},
    {"hershey-rowmans", Drawn::kHershey, testkit::Font::OcrB, "rowmans.jhf"},
    {"hershey-scripts", Drawn::kHershey, testkit::Font::OcrB, "scripts.jhf"},
    {"strokes", Drawn::kStrokes, testkit::Font::OcrB, nullptr},
};

constexpr SourceDef kDistortedPrinted[] = {
    {"ipag-distorted", Drawn::kFont, testkit::Font::IpaGothic, nullptr},
    {"takao-distorted", Drawn::kFont, testkit::Font::TakaoGothic, nullptr},
};

constexpr SourceDef kHeldOutHandwriting[] = {
    {"kiloji", Drawn::kFont, testkit::Font::Kiloji, nullptr},
};
constexpr SourceDef kHeldOutPrinted[] = {
    {"liberation", Drawn::kFont, testkit::Font::LiberationSans, nullptr},
    {"vlgothic", Drawn::kFont, testkit::Font::VlGothic, nullptr},
};

}  // namespace

// Lists the printed held-out fonts first, then the handwriting ones, the last field marking
// handwriting with true.
std::vector<HeldOutFont> held_out_fonts() {
  std::vector<HeldOutFont> out;
  for (const SourceDef& s : kHeldOutPrinted) out.push_back({s.name, s.font, false});
  for (const SourceDef& s : kHeldOutHandwriting) out.push_back({s.name, s.font, true});
  return out;
}

namespace {

// Stroke data loaded once, before the workers start, and only read by them.
struct StrokeData {
  // Glyph lists keyed by Hershey file name, holding only the files that were found.
  std::map<std::string, std::vector<dicdata::HersheyGlyph>> hershey;
  std::optional<dicdata::StrokeFile> kanji;
};

// Per worker: one FreeType face per font (faces are not shared between
// threads).
class Renderers {
 public:
  // Opens a font's renderer the first time it is asked for and keeps it; a font with no path is
  // tried once and then answers null on every later call.
  const testkit::GlyphRenderer* get(testkit::Font f) {
    auto& slot = faces_[f];
    if (!slot.tried) {
      slot.tried = true;
      if (!testkit::font_path(f).empty()) slot.r = std::make_unique<testkit::GlyphRenderer>(f);
    }
    return slot.r.get();
  }

 private:
  struct Slot {
    bool tried = false;
    std::unique_ptr<testkit::GlyphRenderer> r;
  };
  std::map<testkit::Font, Slot> faces_;
};

// Fonts installed or not, and the glyphs they have, are checked once on the
// calling thread so that jobs are made only for what can be drawn.
struct Availability {
  Renderers renderers;
  // Answers the first preferred code point of the class that the font has a glyph for, or nothing
  // when the font is not installed or has none of them.
  std::optional<char32_t> font_code(testkit::Font f, uint16_t sjis, SampleKind kind) {
    const testkit::GlyphRenderer* r = renderers.get(f);
    if (r == nullptr) return std::nullopt;
    for (char32_t c : class_code_points(sjis, kind))
      if (r->has(c)) return c;
    return std::nullopt;
  }
};

// ---------------------------------------------------------------- drawing

double pick(Rng& rng, std::span<const double> values) { return values[static_cast<size_t>(rng.below(static_cast<int>(values.size())))]; }

// One printed sample: a random size from `sizes`, a random threshold between 0.3 and 0.7,
// sometimes one step thinner or thicker, sometimes specks. The random values are drawn in a fixed
// order, so reordering these steps changes every sample for the same seed.
testkit::Bitmap draw_printed(const testkit::GlyphRenderer& r, char32_t code, int dpi, Rng& rng,
                             std::span<const double> sizes = kPrintedPoints) {
  const double points = pick(rng, sizes);
  const testkit::GreyGlyph g = r.render_grey(code, points, dpi, 0.0, rng.unit(), rng.unit());
  testkit::Bitmap b = threshold(Grey::from_glyph(g), rng.range(0.3, 0.7));
  // A glyph with no ink is returned as it is; run_jobs drops it.
  if (b.count_black() == 0) return b;
  const double w = rng.unit();
  if (w < 0.12) b = change_thickness(b, -1);
  else if (w > (dpi >= 300 ? 0.75 : 0.88)) b = change_thickness(b, 1);
  if (rng.chance(0.2)) {
    // A 3-pixel margin is added before the specks are placed, and the result is trimmed again to
    // the usual margin of 2.
    testkit::Bitmap padded = to_sample_image(b, 3);
    add_specks(padded, rng, 1 + rng.below(3));
    return to_sample_image(padded);
  }
  return to_sample_image(b);
}

testkit::Bitmap draw_font_handwriting(const testkit::GlyphRenderer& r, char32_t code, int dpi, Rng& rng) {
  const double em = mm_to_px(pick(rng, kHandwritingEmMm), dpi);
  // The em is chosen in millimetres and converted back to points: 8 mm at 300 dpi is 94.5 pixels,
  // and 94.5 * 72 / 300 gives 22.7 points.
  const testkit::GreyGlyph g = r.render_grey(code, em * 72.0 / dpi, dpi, 0.0, rng.unit(), rng.unit());
  const Warp w = Warp::random(rng, kFontHandwritingWarp, em);
  testkit::Bitmap b = threshold(warp(Grey::from_glyph(g), w), rng.range(0.35, 0.65));
  if (b.count_black() == 0) return b;
  const double t = rng.unit();
  if (t < 0.15) b = change_thickness(b, -1);
  else if (t > 0.7) b = change_thickness(b, dpi >= 300 && t > 0.9 ? 2 : 1);
  return to_sample_image(b);
}

// A character as strokes in its own box (pixels, y down).
struct StrokeShape {
  std::vector<std::vector<PointF>> strokes;
  double width = 0, height = 0;
};

StrokeShape hershey_shape(const dicdata::HersheyGlyph& g, double em) {
  // Hershey's simplex fonts span about 32 units from the top of the body to
  // the bottom of the descenders, the baseline at +9.
  const double s = em / 32.0;
  StrokeShape out;
  // One Hershey unit is em/32 pixels; the width is the glyph's advance from left to right, at
  // least one unit, and the height is always the full em.
  out.width = std::max(1, g.right - g.left) * s;
  out.height = em;
  for (const dicdata::Stroke& st : g.strokes) {
    std::vector<PointF> pts;
    // Adding 16 puts the top of the 32-unit body at y = 0; with em = 64 the scale is 2, so y = -16
    // maps to 0 and the baseline at +9 maps to 50.
    for (const dicdata::StrokePoint& p : st) pts.push_back({(p.x - g.left) * s, (p.y + 16) * s});
    out.strokes.push_back(std::move(pts));
  }
  return out;
}

StrokeShape kanji_shape(const dicdata::StrokeChar& c, double em) {
  const double s = em / 1024.0;
  StrokeShape out;
  out.width = out.height = em;
  for (const auto& st : c.strokes) {
    std::vector<PointF> pts;
    // The stroke data lie in a 1024-unit box with y growing upwards; subtracting from
    // kStrokeBoxTop turns that into pixel rows growing downwards.
    for (const dicdata::StrokePointF& p : st) pts.push_back({p.x * s, (dicdata::kStrokeBoxTop - p.y) * s});
    out.strokes.push_back(std::move(pts));
  }
  return out;
}

// Draws a stroke shape as handwriting: jittered control points, each stroke
// shifted on its own, smoothed, warped, drawn with a pen of varied width.
testkit::Bitmap draw_pen(const StrokeShape& shape, double em, int dpi, bool sparse, Rng& rng) {
  // The sparse shapes get twice the point jitter of the others (1.5% against 0.8% of the em) and
  // six curve points per span instead of three; every stroke is also moved as a whole by about
  // 2.5% of the em.
  const double jitter = (sparse ? 0.015 : 0.008) * em, shift = 0.025 * em;
  const Warp w = Warp::random(rng, kHandwritingWarp, em);
  // Mostly a ballpoint (0.25-0.55 mm), now and then a felt pen.
  const double pen_mm = rng.chance(0.15) ? rng.range(0.6, 0.8) : rng.range(0.25, 0.55);
  // The radius is half the pen width, at least 0.8 pixels: 0.4 mm at 200 dpi is 3.15 pixels wide,
  // a radius of about 1.57.
  const double radius = std::max(0.8, mm_to_px(pen_mm, dpi) / 2.0);
  std::vector<std::vector<PointF>> moved;
  // The extent is taken after the warp, so the canvas holds the moved strokes wherever the
  // distortion sends them.
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  for (const auto& st : shape.strokes) {
    const double sx = rng.normal(shift), sy = rng.normal(shift);
    std::vector<PointF> control;
    for (const PointF& p : st) control.push_back({p.x + sx + rng.normal(jitter), p.y + sy + rng.normal(jitter)});
    std::vector<PointF> curve = smooth(control, sparse ? 6 : 3);
    for (PointF& p : curve) {
      p = w.apply(p, shape.width, shape.height);
      x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    moved.push_back(std::move(curve));
  }
  // A shape without strokes gives an empty image, which run_jobs drops.
  if (moved.empty()) return {};
  const double pad = radius + 2;
  // The canvas spans the warped extent plus `pad` on each side and one pixel more, so a pen of the
  // chosen radius drawn at the extreme points stays inside it.
  Grey g(static_cast<int>(std::ceil(x1 - x0 + 2 * pad)) + 1, static_cast<int>(std::ceil(y1 - y0 + 2 * pad)) + 1);
  for (auto& st : moved) {
    for (PointF& p : st) p = {p.x - x0 + pad, p.y - y0 + pad};
    // Each stroke gets its own pen width, up to 15% thinner or wider than the chosen radius.
    draw_stroke(g, st, radius * rng.range(0.85, 1.15));
  }
  return to_sample_image(threshold(g, 0.5));
}

// ---------------------------------------------------------------- jobs

struct Job {
  uint16_t sjis = 0;
  // The index also enters each sample's seed, so it must point into the same table the job list
  // was built from.
  size_t source = 0;  // index into the job list's source table
  int dpi = 0;
  char32_t code = 0;  // for font sources
};

using DrawFn = std::function<testkit::Bitmap(const Job&, Rng&, Renderers&)>;

// Runs every job on `threads` workers; each job makes `count` samples.
// Results are placed by job, so the order never depends on the threads.
std::vector<Sample> run_jobs(const std::vector<Job>& jobs, const SampleRequest& req, std::span<const SourceDef> sources,
                             Split fixed_split, bool held_out, uint64_t family, const DrawFn& draw) {
  // One result list per job, filled only by the worker that took that job, so no locking is needed
  // for them.
  std::vector<std::vector<Sample>> results(jobs.size());
  std::atomic<size_t> next{0};
  std::mutex error_mutex;
  std::string first_error;
  auto worker = [&] {
    Renderers renderers;
    // The atomic counter hands out each job index exactly once; every worker has its own
    // Renderers, since faces are not shared between threads.
    for (size_t j = next++; j < jobs.size(); j = next++) {
      const Job& job = jobs[j];
      const SourceDef& src = sources[job.source];
      try {
        for (int i = 0; i < req.per_class; ++i) {
          // The seed depends only on the request seed, the family, the source index, the class,
          // the resolution and the sample number, never on which thread draws the sample.
          Rng rng(mix_seed({req.seed, family, job.source, job.sjis, static_cast<uint64_t>(job.dpi),
                            static_cast<uint64_t>(i)}));
          testkit::Bitmap b = draw(job, rng, renderers);
          // A blank sample is dropped, but `i` still advances, so which sample numbers validate
          // stays fixed.
          if (b.count_black() == 0) continue;
          Sample s;
          s.sjis = job.sjis;
          s.kind = req.kind;
          // Outside held-out sets every fifth sample (numbers 4, 9, 14 …) validates; with 20 per
          // class that gives 16 training and 4 validation samples.
          s.split = held_out ? fixed_split : (i % 5 == 4 ? Split::kValid : Split::kTrain);
          s.source = src.name;
          s.dpi = job.dpi;
          s.image = std::move(b);
          results[j].push_back(std::move(s));
        }
      } catch (const std::exception& e) {
        const std::lock_guard<std::mutex> lock(error_mutex);
        // A failing job stops only its own remaining samples; the other jobs still run. Only one
        // message is kept, and when several jobs fail, which one depends on timing.
        if (first_error.empty()) first_error = std::string(src.name) + ": " + e.what();
      }
    }
  };
  // The calling thread is itself one of the n workers, so n - 1 threads are started; a thread
  // count outside 1 to 64 is clamped into that range.
  const int n = std::clamp(req.threads, 1, 64);
  std::vector<std::thread> pool;
  for (int t = 1; t < n; ++t) pool.emplace_back(worker);
  worker();
  for (std::thread& t : pool) t.join();
  // Any failure discards all results and is reported as a SourceError naming the source.
  if (!first_error.empty()) throw SourceError(first_error);
  std::vector<Sample> out;
  size_t total = 0;
  for (const auto& r : results) total += r.size();
  out.reserve(total);
  // Results are concatenated in job order, which gives the same sequence whatever the number of
  // threads.
  for (auto& r : results)
    for (Sample& s : r) out.push_back(std::move(s));
  return out;
}

// Font jobs: for each class and font that has a glyph for it.
void add_font_jobs(std::vector<Job>& jobs, const SampleRequest& req, std::span<const SourceDef> sources,
                   uint16_t sjis, Availability& avail, const std::function<bool(size_t)>& wanted) {
  // The code point is resolved once here on the calling thread; each wanted font source that has
  // the glyph gets one job per requested resolution.
  for (size_t s = 0; s < sources.size(); ++s) {
    if (sources[s].how != Drawn::kFont || !wanted(s)) continue;
    const auto code = avail.font_code(sources[s].font, sjis, req.kind);
    if (!code) continue;
    for (int dpi : req.dpis) jobs.push_back({sjis, s, dpi, *code});
  }
}

// The ASCII character a Hershey font draws for a class, or 0.
char hershey_char(uint16_t sjis) {
  if (sjis == 0x5C || sjis == 0x7E) return 0;  // yen sign and overline: not in the fonts
  if (is_ascii_class(sjis)) return static_cast<char>(sjis);
  // Full-width ASCII classes are drawn as their one-byte form; mbctombb leaving the code unchanged
  // means there is no narrow form.
  const unsigned narrow = plat::mbctombb(sjis);
  if (narrow != sjis && is_ascii_class(static_cast<uint16_t>(narrow)) && narrow != 0x5C && narrow != 0x7E)
    return static_cast<char>(narrow);
  return 0;
}

StrokeData load_stroke_data(const SampleRequest& req, bool need_kanji) {
  StrokeData data;
  // Every Hershey file is loaded whatever classes were asked for; a missing file is skipped
  // quietly, while a file that cannot be read stops the build.
  for (const SourceDef& s : kHandwritingSources) {
    if (s.how != Drawn::kHershey) continue;
    const std::string path = std::string(kHersheyFolder) + s.jhf;
    if (!plat::file_exists(path)) continue;
    std::vector<dicdata::HersheyGlyph> glyphs;
    std::string error;
    if (!dicdata::read_jhf(path, glyphs, error)) throw SourceError(error);
    data.hershey[s.jhf] = std::move(glyphs);
  }
  if (need_kanji) {
    // A stroke file named in the request wins over the configured default.
    const std::string path = req.strokes_file.empty() ? default_strokes_file() : req.strokes_file;
    // A set trained without the stroke centre lines would differ from the
    // one the project ships and tests against: never fall back quietly.
    if (path.empty()) throw SourceError("no file of kanji stroke centre lines is configured");
    if (!plat::file_exists(path)) throw SourceError(path + ": the kanji stroke centre lines are missing");
    dicdata::StrokeFile file;
    std::string error;
    if (!dicdata::read_stroke_file(path, file, error)) throw SourceError(error);
    data.kanji = std::move(file);
  }
  return data;
}

testkit::Bitmap draw_handwriting_job(const Job& job, Rng& rng, Renderers& renderers, const SourceDef& src,
                                     const StrokeData& data) {
  switch (src.how) {
    case Drawn::kFont: {
      const testkit::GlyphRenderer* r = renderers.get(src.font);
      // An uninstalled font yields an empty image; run_jobs drops it.
      return r == nullptr ? testkit::Bitmap() : draw_font_handwriting(*r, job.code, job.dpi, rng);
    }
    case Drawn::kHershey: {
      const auto it = data.hershey.find(src.jhf);
      // hershey_char returns 0 for classes the fonts lack, and the handwriting_samples check keeps
      // such jobs from being made.
      const dicdata::HersheyGlyph* g = it == data.hershey.end() ? nullptr : dicdata::ascii_glyph(it->second, hershey_char(job.sjis));
      if (g == nullptr) return {};
      const double em = mm_to_px(pick(rng, kHandwritingEmMm), job.dpi);
      return draw_pen(hershey_shape(*g, em), em, job.dpi, false, rng);
    }
    case Drawn::kStrokes: {
      // The kanji strokes are looked up by the job's code point, which for this source is the
      // class's first code point.
      const dicdata::StrokeChar* c = data.kanji ? data.kanji->find(job.code) : nullptr;
      if (c == nullptr) return {};
      const double em = mm_to_px(pick(rng, kHandwritingEmMm), job.dpi);
      return draw_pen(kanji_shape(*c, em), em, job.dpi, true, rng);
    }
  }
  return {};
}

// Each sample function has its own family in the seed so that equal source indexes, classes and
// resolutions in different functions do not repeat the same random draws; the values must stay
// distinct, and changing one changes that function's samples.
constexpr uint64_t kPrintedFamily = 1, kHandwritingFamily = 2, kHeldOutFamily = 3, kDigitFamily = 4,
                   kDistortedFamily = 5, kSmallPrintedFamily = 6, kOtherFontFamily = 7;

}  // namespace

std::vector<Sample> printed_samples(const SampleRequest& request) {
  Availability avail;
  std::vector<Job> jobs;
  for (uint16_t sjis : request.classes)
    add_font_jobs(jobs, request, kPrintedSources, sjis, avail, [](size_t) { return true; });
  return run_jobs(jobs, request, kPrintedSources, Split::kTrain, false, kPrintedFamily,
                  [](const Job& job, Rng& rng, Renderers& r) {
                    const testkit::GlyphRenderer* g = r.get(kPrintedSources[job.source].font);
                    return g == nullptr ? testkit::Bitmap() : draw_printed(*g, job.code, job.dpi, rng);
                  });
}

// A single font under a caller's name: its only job source index is 0, and every sample is held
// out.
std::vector<Sample> printed_samples_in(const SampleRequest& request, testkit::Font font, const char* name) {
  const SourceDef source[] = {{name, Drawn::kFont, font, nullptr}};
  Availability avail;
  std::vector<Job> jobs;
  for (uint16_t sjis : request.classes)
    add_font_jobs(jobs, request, source, sjis, avail, [](size_t) { return true; });
  return run_jobs(jobs, request, source, Split::kHeldOut, true, kOtherFontFamily,
                  [font](const Job& job, Rng& rng, Renderers& r) {
                    const testkit::GlyphRenderer* g = r.get(font);
                    return g == nullptr ? testkit::Bitmap() : draw_printed(*g, job.code, job.dpi, rng);
                  });
}

std::vector<Sample> small_printed_samples(const SampleRequest& request) {
  Availability avail;
  std::vector<Job> jobs;
  for (uint16_t sjis : request.classes) {
    // Only the one-byte digits and capital letters are drawn small.
    const bool letter_or_digit = (sjis >= '0' && sjis <= '9') || (sjis >= 'A' && sjis <= 'Z');
    if (letter_or_digit) add_font_jobs(jobs, request, kPrintedSources, sjis, avail, [](size_t) { return true; });
  }
  // Not at 200 dpi, where a 7-point character is some 14 dots high: there
  // the fonts' I, T and 2 come within a few dots of other classes, and the
  // reject cuts fitted on such samples refuse plain readings.
  std::erase_if(jobs, [](const Job& j) { return j.dpi < 240; });
  return run_jobs(jobs, request, kPrintedSources, Split::kTrain, false, kSmallPrintedFamily,
                  [](const Job& job, Rng& rng, Renderers& r) {
                    const testkit::GlyphRenderer* g = r.get(kPrintedSources[job.source].font);
                    return g == nullptr ? testkit::Bitmap()
                                        : draw_printed(*g, job.code, job.dpi, rng, kSmallPrintedPoints);
                  });
}

std::vector<Sample> distorted_printed_samples(const SampleRequest& request) {
  Availability avail;
  std::vector<Job> jobs;
  for (uint16_t sjis : request.classes)
    add_font_jobs(jobs, request, kDistortedPrinted, sjis, avail, [](size_t) { return true; });
  return run_jobs(jobs, request, kDistortedPrinted, Split::kTrain, false, kDistortedFamily,
                  [](const Job& job, Rng& rng, Renderers& r) {
                    const testkit::GlyphRenderer* g = r.get(kDistortedPrinted[job.source].font);
                    // The printed fonts are put through the handwriting-font path, with its warp
                    // and thickness changes.
                    return g == nullptr ? testkit::Bitmap() : draw_font_handwriting(*g, job.code, job.dpi, rng);
                  });
}

std::vector<Sample> handwriting_samples(const SampleRequest& request) {
  bool kanji = false;
  // The kanji stroke file is loaded, and required, only when some class is at or above 0x889F; for
  // a request without kanji the stroke source makes no jobs, since data.kanji stays empty.
  for (uint16_t c : request.classes) kanji = kanji || is_kanji_class(c);
  const StrokeData data = load_stroke_data(request, kanji);
  Availability avail;
  std::vector<Job> jobs;
  for (uint16_t sjis : request.classes) {
    const char ascii = hershey_char(sjis);
    const auto points = class_code_points(sjis, request.kind);
    for (size_t s = 0; s < std::size(kHandwritingSources); ++s) {
      const SourceDef& src = kHandwritingSources[s];
      // The stroke source draws the class's first code point; font sources replace it with the
      // form the font actually has.
      char32_t code = points.empty() ? 0 : points[0];
      bool drawable = false;
      if (src.how == Drawn::kFont) {
        const auto c = avail.font_code(src.font, sjis, request.kind);
        drawable = c.has_value();
        if (c) code = *c;
      } else if (src.how == Drawn::kHershey) {
        const auto it = data.hershey.find(src.jhf);
        drawable = ascii != 0 && it != data.hershey.end() && dicdata::ascii_glyph(it->second, ascii) != nullptr;
      } else {
        drawable = data.kanji && code != 0 && data.kanji->find(code) != nullptr;
      }
      if (!drawable) continue;
      for (int dpi : request.dpis) jobs.push_back({sjis, s, dpi, code});
    }
  }
  return run_jobs(jobs, request, kHandwritingSources, Split::kTrain, false, kHandwritingFamily,
                  [&](const Job& job, Rng& rng, Renderers& r) {
                    return draw_handwriting_job(job, rng, r, kHandwritingSources[job.source], data);
                  });
}

std::vector<Sample> heldout_samples(const SampleRequest& request) {
  Availability avail;
  std::vector<Job> jobs;
  if (request.kind == SampleKind::kPrintedAnk) {
    for (uint16_t sjis : request.classes)
      add_font_jobs(jobs, request, kHeldOutPrinted, sjis, avail, [&](size_t s) {
        // Liberation Sans for digits, letters and symbols; VL Gothic for
        // half-width katakana.
        return s == 0 ? is_ascii_class(sjis) : one_byte_kana(sjis);
      });
    return run_jobs(jobs, request, kHeldOutPrinted, Split::kHeldOut, true, kHeldOutFamily,
                    [](const Job& job, Rng& rng, Renderers& r) {
                      const testkit::GlyphRenderer* g = r.get(kHeldOutPrinted[job.source].font);
                      return g == nullptr ? testkit::Bitmap() : draw_printed(*g, job.code, job.dpi, rng);
                    });
  }
  for (uint16_t sjis : request.classes)
    add_font_jobs(jobs, request, kHeldOutHandwriting, sjis, avail, [&](size_t) {
      // The handwriting font is used only for digit, katakana and kanji classes; other classes get
      // no held-out samples.
      return is_digit_class(sjis) || is_katakana_class(sjis) || is_kanji_class(sjis);
    });
  return run_jobs(jobs, request, kHeldOutHandwriting, Split::kHeldOut, true, kHeldOutFamily,
                  [](const Job& job, Rng& rng, Renderers& r) {
                    const testkit::GlyphRenderer* g = r.get(kHeldOutHandwriting[job.source].font);
                    return g == nullptr ? testkit::Bitmap() : draw_font_handwriting(*g, job.code, job.dpi, rng);
                  });
}

namespace {

// A real digit scaled so that its ink is `height` pixels high, thresholded
// at `level` (0..255 ink).
testkit::Bitmap draw_digit(std::span<const uint8_t> ink, int rows, int cols, double height, int level) {
  // Finds the box of pixels whose ink reaches `level`; an image with none gives an empty bitmap.
  int x0 = cols, y0 = rows, x1 = -1, y1 = -1;
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < cols; ++x)
      if (ink[static_cast<size_t>(y) * cols + x] >= level) {
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
  if (x1 < 0) return {};
  const Grey src = Grey::from_ink(ink.data(), cols, rows);
  // The scale makes the ink box `height` pixels high; the output covers the box plus one source
  // pixel on each side. With 20 ink rows and height 40 the scale is 2, and an ink box 15 columns
  // wide gives ceil(17 * 2) = 34 columns.
  const double scale = height / (y1 - y0 + 1);
  const int w = static_cast<int>(std::ceil((x1 - x0 + 3) * scale)), h = static_cast<int>(std::ceil((y1 - y0 + 3) * scale));
  Grey out(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) out.at(x, y) = src.sample(x0 - 1 + (x + 0.5) / scale, y0 - 1 + (y + 0.5) / scale);
  return to_sample_image(threshold(out, level / 255.0));
}

}  // namespace

Split digit_split(int number) {
  // Held out is checked before validation, so a number both would claim is held out.
  return dicdata::digit_held_out(number) ? Split::kHeldOut : dicdata::digit_validates(number) ? Split::kValid : Split::kTrain;
}

std::vector<Sample> mnist_samples(const std::string& folder, const SampleRequest& request) {
  // An empty folder means no real digits were configured and gives no samples, not an error.
  if (folder.empty()) return {};
  const std::string images = folder + "/" + dicdata::kDigitImagesFile, labels = folder + "/" + dicdata::kDigitLabelsFile;
  // A folder was named: its digits are a training source, so a missing
  // file stops the build with its name rather than training without them.
  for (const std::string& f : {images, labels})
    if (!plat::file_exists(f)) throw SourceError(f + ": the real digits are missing");
  dicdata::DigitSet digits;
  std::string error;
  if (!dicdata::read_digits(folder, digits, error)) throw SourceError(error);
  std::array<int, 10> number{};
  std::vector<Sample> out;
  for (size_t k = 0; k < digits.size(); ++k) {
    const uint8_t label = digits.labels[k];
    // The running number counts every image of its label, kept or not, so a digit's split does not
    // depend on which classes were asked for.
    const int n = number[label]++;
    // For the kanji kind the digit is the full-width class 0x824F + label; otherwise the one-byte
    // 0x30 + label.
    const uint16_t sjis = static_cast<uint16_t>(request.kind == SampleKind::kKanji ? 0x824F + label : 0x30 + label);
    if (!request.classes.empty() &&
        std::find(request.classes.begin(), request.classes.end(), sjis) == request.classes.end())
      continue;
    const Split split = digit_split(n);
    for (int dpi : request.dpis) {
      // Each image is drawn once per resolution, seeded by its index in the file and the
      // resolution.
      Rng rng(mix_seed({request.seed, kDigitFamily, k, static_cast<uint64_t>(dpi)}));
      const double height = mm_to_px(pick(rng, kDigitHeightMm), dpi);
      const int level = kDigitLevels[rng.below(static_cast<int>(std::size(kDigitLevels)))];
      testkit::Bitmap b = draw_digit(digits.image(k), static_cast<int>(digits.images.rows),
                                     static_cast<int>(digits.images.cols), height, level);
      if (b.count_black() == 0) continue;
      Sample s;
      s.sjis = sjis;
      s.kind = request.kind;
      s.split = split;
      s.source = "mnist";
      s.dpi = dpi;
      s.image = std::move(b);
      out.push_back(std::move(s));
    }
  }
  return out;
}

}  // namespace dicbuild

/*
 * Builds a free-pitch block for free_control out of lines described in a test, and answers the
 * control's callbacks against that block. FreeRequest gathers ink, line specs, exclusions, class
 * rows and dictionary settings. build() lays out lines, refs and records in member vectors and
 * points the block, the dynamic block and the dictionary context into them, so those vectors must
 * not be resized between build() and run(). run() stores the request in Scripted::running so the
 * static callbacks can reach it, calls free_control, then clears the pointer. Results are read
 * back through text(), handed(), trace() and the recorded decisions and calls.
 */
#include "recog/KanjiFP/tests/freereq.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "Moji_Recog/src/classify.h"
#include "Moji_Recog/src/dicfile.h"
#include "Moji_Recog/src/dicwrite.h"
#include "platform/bitimage.h"
#include "platform/files.h"
#include "recog/KanjiFP/seg/segparam.h"
#include "recog/KanjiFP/tests/drawnline.h"
#include "recog/KanjiFP/tests/seglines.h"

namespace loosehand::test {

// The request the callbacks act on while the control runs.
struct Scripted {
  // Non-null only while run() is inside free_control; the callbacks dereference it without a
  // check.
  static FreeRequest* running;

  // Pointer differences are meaningful only for refs and records taken from the built vectors.
  static long index(HKANJI_CHARREF* ref) { return ref - running->refs_.data(); }
  static size_t record_index(const HKANJI_CHAR* r) { return static_cast<size_t>(r - running->records_.data()); }

  // Drops features and candidates, keeps only the kHkFirst flag, and keeps the upper 16 bits of
  // codes, where build() stored the expected code.
  static void reset(HKANJI_CHAR& r) {
    r.features = nullptr;
    r.flags &= kHkFirst;
    r.raw.count = 0;
    r.codes &= 0xFFFF0000u;
  }
  // A first of 0 or less resets the whole line. Otherwise first is 1-based and the range is
  // clipped to the line. For example, first 3 with count 5 on a 6-record line gives from 2 and to
  // min(6,7)=6, and a negative count resets nothing. Records without features are skipped.
  static void reset_line(HKANJI_LINE* line, int first, int count) {
    uint32_t from = 0, to = line->count;
    if (first > 0) {
      from = static_cast<uint32_t>(first - 1);
      to = std::min<uint32_t>(line->count, from + static_cast<uint32_t>(std::max(count, 0)));
    }
    for (uint32_t i = from; i < to; ++i)
      if (line->first[i].record->features != nullptr) reset(*line->first[i].record);
  }
  static int initial_all(HKANJI_FREE_BLOCK* b) {
    for (uint32_t i = 0; i < b->line_count; ++i) reset_line(&b->lines[i], 0, 0);
    return 1;
  }
  static int initial(HKANJI_LINE* line, int first, int count) {
    reset_line(line, first, count);
    return 1;
  }
  // A linear search of the context's class table; kNoCandidateRow means the code is not a class.
  static uint32_t row_of(uint16_t code) {
    const auto& rows = running->context_;
    const auto* t = reinterpret_cast<const CMP_CODETBL*>(rows.k2);
    for (uint32_t i = 0; i < rows.k2_count; ++i)
      if (t[i].jis == code) return i;
    return kNoCandidateRow;
  }
  // A zero width or height returns 0 and leaves the record alone. Otherwise it sets the box, keeps
  // at most 20 candidates, each mapped to its class row, and logs a Decision under the ref's
  // index. With at least one candidate, it sets kHkResults and puts the first code in the upper
  // half of codes.
  static int decision_ext(HKANJI_CHARREF* ref, uint16_t x, uint16_t y, uint16_t w, uint16_t h, uint32_t count,
                          const uint16_t* codes, const uint16_t* scores, uint32_t feature_length, const void*,
                          uint32_t image_length, const void*) {
    if (w == 0 || h == 0) return 0;
    HKANJI_CHAR& r = *ref->record;
    reset(r);
    r.box[0] = x, r.box[1] = y, r.box[2] = w, r.box[3] = h;
    FreeRequest::Decision d{index(ref), x, y, w, h, {}, {}, feature_length, image_length};
    const uint32_t n = std::min<uint32_t>(count, 20);
    for (uint32_t i = 0; i < n; ++i) {
      d.codes.push_back(codes[i]);
      d.scores.push_back(scores[i]);
      r.raw.cand[i] = CCB_CAND{row_of(codes[i]), static_cast<float>(scores[i])};
    }
    r.raw.count = n;
    if (n != 0) r.flags |= kHkResults, r.codes = static_cast<uint32_t>(codes[0]) << 16;
    running->decisions_.push_back(std::move(d));
    return 1;
  }
  // ftr_fails makes every call fail. Otherwise the search box is normalised into images_[k], and
  // features are computed into features_[k]. If either step fails, it returns 0 with the record
  // already reset. On success, the record's features point into features_, which cmp and
  // restricted later compare.
  static int ftr(HKANJI_FTR_REQ q) {
    if (running->ftr_fails) return 0;
    HKANJI_CHAR& r = *q.character->record;
    const size_t k = record_index(&r);
    reset(r);
    const SegClassifier& c = *running->classifier_;
    RGLT_REQ g{};
    g.x = q.search_x, g.y = q.search_y, g.width = q.search_width, g.height = q.search_height;
    g.row_bytes = static_cast<int32_t>(q.row_bytes);
    g.source = q.image;
    g.side = 64, g.size = 64;
    auto& image = running->images_[k];
    image.fill(0);
    g.work = image.data();
    if (c.regulate(&g) != 0) return 0;
    auto& f = running->features_[k];
    f.fill(0);
    FTR_REQ fr{};
    fr.x = g.box_x, fr.y = g.box_y, fr.width = g.box_width, fr.height = g.box_height;
    fr.image = image.data();
    fr.output = f.data();
    fr.row_bytes = 8;
    fr.request_word = 8;
    fr.raw_dimension = 392;
    fr.out_dimension = 120;
    if (c.features(&fr) != 0) return 0;
    r.features = f.data();
    r.box[0] = q.box_x, r.box[1] = q.box_y, r.box[2] = q.box_width, r.box[3] = q.box_height;
    return 1;
  }
  // A record without features yields 0 candidates. A null list, or one whose first code is 0,
  // compares against every class.
  static int cmp(HKANJI_CHARREF* ref, const uint16_t* list) {
    HKANJI_CHAR& r = *ref->record;
    if (r.features == nullptr) return 0;
    const uint16_t* codes = list != nullptr && list[0] != 0 ? list : nullptr;
    r.raw.count = running->classifier_->compare(reinterpret_cast<const float*>(r.features), codes,
                                                &running->context_, 20, r.raw.cand, 0);
    return static_cast<int>(r.raw.count);
  }
  // Each word is swapped in both directions: a caller word of 0 is filled from the stored value,
  // and a nonzero caller word replaces the stored value. Null words and missing blocks are
  // skipped.
  static int info(HKANJI_FREE_BLOCK* b, uint32_t* a, uint32_t* w2, HKANJI_CHARREF* ref, uint32_t* c) {
    auto swap_in = [](uint32_t* word, uint32_t& value) {
      if (word == nullptr) return;
      if (*word == 0) *word = value;
      else value = *word;
    };
    if (b != nullptr && b->dynamic != nullptr) {
      swap_in(a, b->dynamic->restrict_word1);
      swap_in(w2, b->dynamic->restrict_word2);
    }
    if (ref != nullptr && ref->record != nullptr) swap_in(c, ref->record->category);
    return 1;
  }
  // Logs the categories and the postal count, then classifies each list-0 record that has features
  // but no results yet. The optional on_call hook runs next, and the test-chosen answer is
  // returned.
  static int32_t restricted(HKANJI_DYNAMIC_BLOCK* d) {
    FreeRequest& q = *running;
    q.calls_.push_back({d->categories, d->lists[2].count});
    for (uint32_t i = 0; i < d->lists[0].count; ++i) {
      HKANJI_CHAR& r = d->lists[0].records[i];
      if (r.features == nullptr || (r.flags & kHkResults) != 0) continue;
      r.raw.count = q.classifier_->compare(reinterpret_cast<const float*>(r.features), nullptr, &q.context_, 20,
                                           r.raw.cand, 0);
      if (r.raw.count != 0) r.flags |= kHkResults;
    }
    if (q.on_call) q.on_call(*d);
    return q.answer;
  }
};
FreeRequest* Scripted::running = nullptr;

namespace {

// The plain classifier: every character is the class table's first row.
int plain_features(FTR_REQ* f) {
  // Zeroes 480 bytes, 120 four-byte values, matching the out_dimension that ftr requests.
  std::memset(f->output, 0, 480);
  return 0;
}
// Answers row 0 with score 10 whenever there is at least one class.
uint32_t plain_compare(const float*, const uint16_t*, DIC_LIST* c, uint32_t wanted, CCB_CAND* out, uint32_t) {
  if (wanted == 0 || c == nullptr || c->k2_count == 0) return 0;
  out[0] = CCB_CAND{0, 10.0f};
  return 1;
}
uint32_t plain_words(const float*, const CMP_CODETBL* const* list, const HKANJI_DIC_HOLDER*, uint32_t wanted,
                     CCB_CAND* out) {
  if (wanted == 0 || list == nullptr || list[0] == nullptr) return 0;
  out[0] = CCB_CAND{0, 0.0f};
  return 1;
}
const SegClassifier kPlain{regulate, plain_features, plain_compare, plain_words};

// Bytes 16 and 18 hold the raw and output dimensions little-endian. Byte 32 holds the body offset
// that freeknj_dic_body reads, so the body starts at byte 48.
std::vector<uint8_t> bayes_head(uint16_t raw, uint16_t out) {
  std::vector<uint8_t> m(64, 0);
  m[0] = 'F';
  m[16] = static_cast<uint8_t>(raw), m[17] = static_cast<uint8_t>(raw >> 8);
  m[18] = static_cast<uint8_t>(out), m[19] = static_cast<uint8_t>(out >> 8);
  m[32] = 48;
  return m;
}

// Throws instead of defaulting if the line-parameter text or the measured segmentation sets are
// missing. Each segmentation set is written back to back at kSegParamSize bytes. An empty
// key_classes uses key_class_list().
std::vector<uint8_t> directory(const std::vector<uint16_t>& key_classes) {
  dicw::F4Values v;
  std::vector<uint8_t> text;
  std::string error;
  if (plat::read_file(QUORREL_FREE_PITCH_PARAMS, text) != 0 ||
      !dicw::exs_param_from_text(std::string(text.begin(), text.end()), v.lines, &error))
    throw std::runtime_error(std::string("line parameters: ") + error);
  SEG_PARAM sets[kSegParamSets];
  if (!measured_seg_params(sets)) throw std::runtime_error("segmentation parameters");
  v.segmentation.assign(kSegParamSets * kSegParamSize, 0);
  for (int i = 0; i < kSegParamSets; ++i) seg_param_write(&sets[i], v.segmentation.data() + i * kSegParamSize);
  v.key_search = key_entry(key_classes.empty() ? key_class_list() : key_classes, drawn_key_params());
  v.dmax1 = 50, v.mmin = 5, v.dmax2 = 30;
  return dicw::f4_bytes(v);
}

}  // namespace

// The bitmap starts blank, with a word-order stride. There is a single class row and the plain
// classifier, so a request runs with no further setup.
FreeRequest::FreeRequest(int width, int height, int dpi)
    : width_(width), height_(height), dpi_(dpi), stride_(plat::bits::word_order_stride(width)),
      bits_(stride_ * static_cast<size_t>(height), 0) {
  rows_.push_back(CMP_CODETBL{});
  rows_[0].jis = 0xB0A1;
  rows_[0].sjis = 0x889F;
  context_.k2 = reinterpret_cast<const uint8_t*>(rows_.data());
  context_.k2_count = 1;
  classifier_ = &kPlain;
}

FreeRequest::~FreeRequest() = default;

// Both corners are inclusive.
void FreeRequest::ink(int x0, int y0, int x1, int y1) {
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) plat::bits::set_w(bits_.data(), stride_, x, y, true);
}

// Pixels beyond either the request's or the image's size are ignored.
void FreeRequest::page(const testkit::Bitmap& image) {
  for (int y = 0; y < std::min(height_, image.height()); ++y)
    for (int x = 0; x < std::min(width_, image.width()); ++x)
      if (image.get(x, y)) plat::bits::set_w(bits_.data(), stride_, x, y, true);
}

// Clearing built_ makes the next block() rebuild. The return value is the line's index in specs_.
int FreeRequest::line(int x0, int y0, int x1, int y1, uint32_t records, uint32_t category, uint16_t group,
                      uint16_t printed, uint16_t expected, bool mark_word) {
  specs_.push_back({x0, y0, x1, y1, records, category, group, printed, expected, mark_word});
  built_ = false;
  return static_cast<int>(specs_.size()) - 1;
}

// Each rectangle is four ints appended to a flat list.
void FreeRequest::exclude(int x0, int y0, int x1, int y1) { excluded_.insert(excluded_.end(), {x0, y0, x1, y1}); }

void FreeRequest::postal(uint32_t records) { postal_ = records; }

// The context points into rows_, so it is re-pointed after every assign, which may reallocate.
void FreeRequest::classes(const std::vector<uint16_t>& codes) {
  rows_.assign(codes.size(), CMP_CODETBL{});
  for (size_t i = 0; i < codes.size(); ++i) rows_[i].jis = codes[i], rows_[i].sjis = dicw::jis_to_sjis(codes[i]);
  context_.k2 = reinterpret_cast<const uint8_t*>(rows_.data());
  context_.k2_count = static_cast<uint32_t>(rows_.size());
}

uint32_t FreeRequest::row(uint16_t code) const {
  for (uint32_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].jis == code) return i;
  return kNoCandidateRow;
}

// The context now shares the caller's rows, which must outlive every run.
void FreeRequest::classifier(const SegClassifier& table, const DIC_LIST& rows) {
  classifier_ = &table;
  context_.k2 = rows.k2;
  context_.k2_count = rows.k2_count;
}

// records_ holds every line's records, followed by postal_ records that have no refs. The lines,
// refs, fields and printed_ vectors are sized before any pointer is taken, so the pointers stored
// below stay valid.
void FreeRequest::build() {
  size_t total = 0;
  for (const LineSpec& s : specs_) total += s.records;
  fields_.assign(specs_.size(), FLDFMT{});
  printed_.assign(specs_.size(), 0);
  lines_.assign(specs_.size(), HKANJI_LINE{});
  refs_.assign(total, HKANJI_CHARREF{});
  records_.assign(total + postal_, HKANJI_CHAR{});
  images_.assign(records_.size(), {});
  features_.assign(records_.size(), {});
  size_t k = 0;
  for (size_t i = 0; i < specs_.size(); ++i) {
    const LineSpec& s = specs_[i];
    HKANJI_LINE& l = lines_[i];
    // Same corner order as Field::region: top-left, bottom-left, top-right, bottom-right.
    const int16_t c[8] = {static_cast<int16_t>(s.x0), static_cast<int16_t>(s.y0), static_cast<int16_t>(s.x0),
                          static_cast<int16_t>(s.y1), static_cast<int16_t>(s.x1), static_cast<int16_t>(s.y0),
                          static_cast<int16_t>(s.x1), static_cast<int16_t>(s.y1)};
    std::memcpy(l.corners, c, sizeof c);
    l.x_resolution = l.y_resolution = static_cast<uint16_t>(dpi_);
    l.width = static_cast<uint16_t>(width_), l.height = static_cast<uint16_t>(height_);
    l.row_bytes = static_cast<uint16_t>(stride_);
    l.bits = bits_.data();
    l.overmark_group = s.group;
    l.count = s.records;
    l.first = refs_.data() + k;
    FLDFMT& f = fields_[i];
    f.char_flags = s.group != 0 && s.mark_word ? 0x0002 : 0;
    printed_[i] = s.printed;
    // printed_ is sized before the loop, so this pointer into it stays valid.
    f.ccb_values = s.printed != 0 ? &printed_[i] : nullptr;
    l.field = &f;
    for (uint32_t j = 0; j < s.records; ++j, ++k) {
      HKANJI_CHAR& r = records_[k];
      r.category = s.category;
      r.flags = kHkFirst;
      r.codes = static_cast<uint32_t>(s.expected) << 16;
      r.x_resolution = r.y_resolution = static_cast<uint16_t>(dpi_);
      r.overmark_head = s.group != 0 ? &f : nullptr;
      refs_[k].record = &r;
    }
  }
  // Postal records get category 0x400 and kHkFirst, and nothing else.
  for (size_t j = total; j < records_.size(); ++j) records_[j].category = 0x400, records_[j].flags = kHkFirst;
  k1_ = bayes_head(k1_raw, k1_out);
  f1_ = bayes_head(f1_raw, f1_out);
  dicw::K3Header k3;
  k3.restricted.free_distance = t;
  k3.restricted.free_unmatched = p;
  k3_ = dicw::k3_bytes(k3);
  // The directory is built once and kept for later builds, so the parameter text is read only on
  // the first build.
  if (f4_.empty()) f4_ = directory(key_classes);
  context_.flags = open ? 1 : 0;
  context_.k1 = k1_.data();
  context_.f1 = f1_.data();
  context_.k3 = k3_.data();
  context_.f4 = f4 ? f4_.data() : nullptr;
  context_.f2 = word_list.empty() ? nullptr : word_list.data();
  // The slot's size is the word list plus the dictionary header, or 0 when there is no list.
  if (const glyphcore::DicMemberRow* m = glyphcore::dic_find_member("LEXDICF2.dic"); m != nullptr && m->slot >= 0)
    context_.map[m->slot].size =
        word_list.empty() ? 0 : static_cast<uint32_t>(word_list.size() + glyphcore::kDicHeaderSize);
  dyn_ = HKANJI_DYNAMIC_BLOCK{};
  dyn_.categories = kind;
  dyn_.lists[0] = HKANJI_LIST{static_cast<uint32_t>(total), records_.data()};
  dyn_.lists[2] = HKANJI_LIST{postal_, records_.data() + total};
  dyn_.dic = &context_;
  dyn_.k3 = k3_.data();
  dyn_.titleread = titleread;
  // Filled with 0xCD, so bytes the control never writes stay distinguishable from zero.
  work_.assign(work_size, 0xCD);
  // A rectangle of four -1 values, the rectangle end marker, follows the listed exclusions.
  if (!excluded_.empty() && excluded_.size() % 4 == 0) excluded_.insert(excluded_.end(), {-1, -1, -1, -1});
  block_ = HKANJI_FREE_BLOCK{};
  block_.dynamic_entry = with_callback ? &Scripted::restricted : nullptr;
  block_.dynamic = &dyn_;
  block_.lines = lines_.data();
  block_.line_count = static_cast<uint32_t>(lines_.size());
  block_.refs = refs_.data();
  block_.ref_count = static_cast<uint32_t>(refs_.size());
  block_.excluded = excluded_.empty() ? nullptr : excluded_.data();
  block_.work = work_.data();
  block_.work_size = static_cast<uint32_t>(work_.size());
  block_.trace = trace_.data();
  block_.trace_size = static_cast<uint32_t>(trace_.size());
  built_ = true;
}

// Builds on first use and after any line() call.
HKANJI_FREE_BLOCK& FreeRequest::block() {
  if (!built_) build();
  return block_;
}

FreeCallbacks FreeRequest::callbacks() {
  return FreeCallbacks{Scripted::initial_all, Scripted::initial, Scripted::decision_ext,
                       Scripted::ftr,         Scripted::cmp,     Scripted::info};
}

// Decisions and calls are cleared first, so they describe this run only.
int FreeRequest::run(uint32_t option) {
  HKANJI_FREE_BLOCK& b = block();
  calls_.clear();
  decisions_.clear();
  Scripted::running = this;
  const FreeEntries entries{*classifier_, callbacks()};
  const int r = free_control(&b, entries, option);
  Scripted::running = nullptr;
  return r;
}

// Same 8-byte layout as Field::trace, but the code is copied in host byte order.
std::vector<uint32_t> FreeRequest::trace() const {
  std::vector<uint32_t> codes;
  for (size_t at = 0; at + 8 <= trace_.size(); at += 8) {
    uint32_t code;
    std::memcpy(&code, trace_.data() + at + 4, 4);
    if (code != 0) codes.push_back(code);
  }
  return codes;
}

// One code per line record: the first candidate's row looked up in the class table, or 0 when
// there is no candidate or the row is outside the table.
std::vector<uint16_t> FreeRequest::text() const {
  std::vector<uint16_t> out;
  const auto* t = reinterpret_cast<const CMP_CODETBL*>(context_.k2);
  for (const HKANJI_CHARREF& ref : refs_) {
    const HKANJI_CHAR& r = *ref.record;
    const uint32_t row = r.raw.count != 0 ? r.raw.cand[0].row : kNoCandidateRow;
    out.push_back(row < context_.k2_count ? t[row].jis : 0);
  }
  return out;
}

// Reports what the control left in each line record's category, along with the dynamic block's
// categories and its postal count.
FreeRequest::Handed FreeRequest::handed() const {
  Handed h;
  for (const HKANJI_CHARREF& ref : refs_) h.masks.push_back(ref.record->category);
  h.flags = dyn_.categories;
  h.postal = dyn_.lists[2].count;
  return h;
}

}  // namespace loosehand::test

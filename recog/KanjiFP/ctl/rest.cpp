// The address rest: its character records, the node list for the analyser
// and the two analyser calls.
//
// Index
//   records   build_record (box, bits, normalisation, features, candidates),
//             freeknj_image_reconstruct_rest, freeknj_image_destruct_rest
//   lattice   freeknj_lattice_make, freeknj_lattice_free
//   analyser  call_entry, freeknj_lang_analyse, freeknj_lang_freelist
#include "recog/KanjiFP/ctl/rest.h"

#include "platform/bitimage.h"
#include "platform/errors.h"
#include "platform/module.h"
#include "recog/KanjiFP/ctl/reconstruct.h"

using namespace loosehand;

namespace {

// Normalised characters are 64 × 64 at one bit per pixel, so the buffer holds 64 × 64 / 8 = 512
// bytes.
constexpr int kSide = 64;
constexpr int kNormalisedBytes = kSide * kSide / 8;
// These three values go unchanged into the feature request. The stage body is passed as the
// matrix, with 392 raw values and 120 output values.
constexpr uint16_t kFeatureMode = 8;
constexpr uint16_t kRawFeatures = 392;
constexpr uint16_t kFeatures = 120;

// Tracing is skipped when no ring is given, so every step can log without checking first.
void log(HKANJI_RING* ring, uint32_t code) {
  if (ring != nullptr) freeknj_log(ring, code);
}

// Fills a linked, zeroed record for the character `cand` of line `line_no`:
// 0, 1 with the step's code recorded, -1 for memory.
int build_record(HKANJI_STAGE* stage, const HKANJI_STR& line, const SEG_LATTICE& cand, HKANJI_RESTCHAR& r) {
  // An empty piece list or an invalid box stops the record with code 1 before any buffer is
  // allocated.
  FREEKNJ_RECT box;
  if (freeknj_label_rect(line.pieces, cand.pieces, &box) != 0) {
    log(stage->ring, kRestBox);
    return 1;
  }
  r.x0 = box.left, r.y0 = box.top, r.x1 = box.right, r.y1 = box.bottom;
  // Boxes are inclusive, and rows are padded to whole 16-bit words. For example, w = 20 gives (20
  // + 15) / 16 = 2 words, a stride of 4 bytes, and h = 30 rows take 120 bytes.
  const int w = box.right - box.left + 1, h = box.bottom - box.top + 1;
  const size_t stride = 2 * ((static_cast<size_t>(w) + 15) / 16);
  auto* bits = static_cast<uint8_t*>(freeknj_malloc(stride * static_cast<size_t>(h)));
  if (bits == nullptr) {
    log(stage->ring, kRestMemory);
    return -1;
  }
  // The bits are stored in the descriptor before the label copy runs, so a failed copy still
  // leaves them reachable for freeknj_image_destruct_rest.
  r.image.source = bits;
  r.image.width = static_cast<uint16_t>(w);
  r.image.height = static_cast<uint16_t>(h);
  r.image.row_bytes = static_cast<int32_t>(stride);
  // The label routine counts its row width in 16-bit words, so it gets half the byte stride.
  if (freeknj_label_to_image(line.pieces, cand.pieces, &box, line.image, static_cast<int>(stride / 2), bits) != 0) {
    log(stage->ring, kRestImage);
    return 1;
  }
  auto* normalised = static_cast<uint8_t*>(freeknj_malloc(kNormalisedBytes));
  if (normalised == nullptr) {
    log(stage->ring, kRestMemory);
    return -1;
  }
  // The normalised buffer goes into `work` before normalising, for the same reason: a failure
  // still leaves it in the record to be freed.
  r.image.work = normalised;
  r.image.side = kSide;
  r.image.size = kSide;
  const SegClassifier& k = seg_classifier();
  // Normalising fills the image box fields (box_x .. box_height) that the feature request reads
  // below.
  if (k.regulate(&r.image) != 0) {
    log(stage->ring, kRestRegulate);
    return 1;
  }
  // 1568 bytes are 392 floats, which is room for the raw dimension before the reduction to 120.
  auto* features = static_cast<float*>(freeknj_malloc(kFeatureBytes));
  if (features == nullptr) {
    log(stage->ring, kRestMemory);
    return -1;
  }
  // The feature request covers the box found by normalising, over the 64-pixel image at 8 bytes
  // per row.
  FTR_REQ& f = r.feature;
  f.x = r.image.box_x;
  f.y = r.image.box_y;
  f.width = r.image.box_width;
  f.height = r.image.box_height;
  f.image = normalised;
  f.output = features;
  f.row_bytes = kSide / 8;
  f.request_word = kFeatureMode;
  f.matrix = reinterpret_cast<const float*>(stage->body);
  f.raw_dimension = kRawFeatures;
  f.out_dimension = kFeatures;
  if (k.features(&f) != 0) {
    log(stage->ring, kRestFeatures);
    return 1;
  }
  r.feature_size = f.out_length;
  // The array is zero-filled, with one slot more than the count asked for.
  CCB_CAND found[kRestCandidates + 1] = {};
  const uint32_t n = k.compare(features, nullptr, stage->context, kRestCandidates, found, kRestCategory);
  // Candidate rows index the context's k2 code table. Without a context no row can be kept, and
  // the record ends with kRestNoCandidate.
  const auto* table = stage->context != nullptr ? reinterpret_cast<const CMP_CODETBL*>(stage->context->k2) : nullptr;
  const uint32_t rows = stage->context != nullptr ? stage->context->k2_count : 0;
  // Only rows that exist are kept: a candidate past the class table would
  // hand the analyser a code read from outside it.
  for (uint32_t j = 0; j < n && j < kRestCandidates; ++j) {
    // The first unusable row ends the copy, so the kept candidates are always a prefix in rank
    // order. For example, n = 5 with found[2] empty keeps two.
    if (found[j].row == kNoCandidateRow || table == nullptr || found[j].row >= rows) break;
    r.candidates[r.count++] = HKANJI_RESTCAND{&table[found[j].row], found[j].distance};
  }
  // A character with no usable candidate fails the whole build with 1.
  if (r.count == 0) {
    log(stage->ring, kRestNoCandidate);
    return 1;
  }
  return 0;
}

// Looks `name` up in the module and calls it through `call`: 0, 1 (refused
// or no module, code recorded), -1 (no entry).
template <class Call>
int call_entry(void* module, const char* name, HKANJI_RING* ring, uint32_t not_loaded, uint32_t refused,
               Call call) {
  // The error is cleared first, so the value read after a failed lookup belongs to that lookup.
  plat::SetLastError(0);
  if (module == nullptr) {
    log(ring, not_loaded);
    return 1;
  }
  // The entry is looked up on every call; nothing is cached between calls.
  void* proc = plat::get_proc(module, name);
  if (proc == nullptr) {
    // The loader's error number sits below the recording threshold; it is
    // handed on all the same, as the ring decides what it keeps.
    log(ring, plat::GetLastError());
    return -1;
  }
  const int32_t r = call(proc);
  if (r == 0) return 0;
  // The entry's own code keeps its low 16 bits under the step's prefix. For example, a return of 3
  // from the analyser logs 0xA8040003.
  log(ring, refused | (static_cast<uint32_t>(r) & 0xFFFF));
  return 1;
}

}  // namespace

extern "C" {

int freeknj_image_reconstruct_rest(HKANJI_FREE_BLOCK* block, HKANJI_STAGE* stage, SEG_LATTICE* const* lattices,
                                   HKANJI_RESTCHAR* head) {
  (void)block;
  // The stage's parameter block gives the inclusive line range, which is 1-based in the line set.
  const auto& sp = *static_cast<const HKANJI_SEGPARAM*>(stage->param);
  const HKANJI_STRHEAD& set = *stage->lines;
  // New records go after any already linked, so records from earlier calls stay in the list.
  HKANJI_RESTCHAR* tail = head;
  while (tail->next != nullptr) tail = tail->next;
  bool built = false;
  for (int line_no = sp.first_line, i = 0; line_no <= sp.last_line && lattices[i] != nullptr; ++line_no, ++i) {
    // A line number outside the set ends the range rather than skipping the line.
    if (line_no < 1 || line_no > set.line_count) break;
    const HKANJI_STR& line = set.lines[line_no - 1];
    // Each lattice is an array of characters ended by an entry whose piece list is null.
    for (const SEG_LATTICE* cand = lattices[i]; cand->pieces != nullptr; ++cand) {
      auto* r = static_cast<HKANJI_RESTCHAR*>(freeknj_malloc(sizeof(HKANJI_RESTCHAR)));
      if (r == nullptr) {
        log(stage->ring, kRestMemory);
        return -1;
      }
      // The record is linked before it is filled, so a later failure leaves it in the list for the
      // destructor.
      tail->next = r;
      tail = r;
      r->line = static_cast<uint16_t>(line_no);
      r->region = line.region;
      r->lattice = cand;
      // `built` is set once a record is linked, so a failing first character returns its own code
      // rather than 2.
      built = true;
      if (const int e = build_record(stage, line, *cand, *r); e != 0) return e;
    }
  }
  if (!built) {
    log(stage->ring, kRestNothing);
    return 2;
  }
  return 0;
}

// Only the records after `head` are freed; the head belongs to the caller.
void freeknj_image_destruct_rest(HKANJI_RESTCHAR* head) {
  HKANJI_RESTCHAR* r = head->next;
  while (r != nullptr) {
    HKANJI_RESTCHAR* next = r->next;
    freeknj_free(const_cast<void*>(r->image.source));
    freeknj_free(r->image.work);
    freeknj_free(r->feature.output);
    freeknj_free(r);
    r = next;
  }
  // Clearing the link lets the head be filled again or destructed a second time.
  head->next = nullptr;
}

int freeknj_lattice_make(const HKANJI_RESTCHAR* head, HKANJI_LATNODE* lattice, HKANJI_RING* ring) {
  // Old nodes are freed first, so repeated calls replace the node list instead of growing it.
  freeknj_lattice_free(lattice);
  HKANJI_LATNODE* tail = lattice;
  // Numbering runs across all records. For example, records with 3 and 2 candidates give indices 0
  // .. 4 and ranks 1, 2, 3, 1, 2.
  uint16_t index = 0;
  for (const HKANJI_RESTCHAR* r = head->next; r != nullptr; r = r->next) {
    for (uint32_t j = 0; j < r->count && j < kRestCandidateRoom; ++j) {
      auto* n = static_cast<HKANJI_LATNODE*>(freeknj_malloc(sizeof(HKANJI_LATNODE)));
      if (n == nullptr) {
        log(ring, kLatticeMemory);
        return -1;
      }
      tail->next = n;
      tail = n;
      n->index = index++;
      // A record without a lattice gets start and end 0.
      n->start = r->lattice != nullptr ? r->lattice->start : 0;
      n->end = r->lattice != nullptr ? r->lattice->end : 0;
      // The node's code is the sjis column of the kept table row.
      n->code = r->candidates[j].row->sjis;
      n->distance = r->candidates[j].distance;
      n->rank = static_cast<uint16_t>(j + 1);
      n->category = kRestCategory;
    }
  }
  return 0;
}

// The node passed in is the list head and is kept; only the nodes after it are freed.
void freeknj_lattice_free(HKANJI_LATNODE* lattice) {
  if (lattice == nullptr) return;
  HKANJI_LATNODE* n = lattice->next;
  while (n != nullptr) {
    HKANJI_LATNODE* next = n->next;
    freeknj_free(n);
    n = next;
  }
  lattice->next = nullptr;
}

int freeknj_lang_analyse(HKANJI_LATNODE* first, HKANJI_LATANSWER** answer, void* module, HKANJI_RING* ring) {
  // The analyser's return value becomes `r` in call_entry, and its answer is written through
  // `answer`.
  return call_entry(module, "Vesk_KATAGAKI_Analyse", ring, kAnalyseNotLoaded, kAnalyseRefused,
                    [&](void* proc) { return reinterpret_cast<KATAGAKI_ANALYSE>(proc)(first, answer); });
}

int freeknj_lang_freelist(HKANJI_LATANSWER** answer, void* module, HKANJI_RING* ring) {
  // Both calls go through the same lookup path, so a missing module or entry gives the same
  // results as for the analyser.
  return call_entry(module, "Vesk_KATAGAKI_Freelist", ring, kFreelistNotLoaded, kFreelistRefused,
                    [&](void* proc) { return reinterpret_cast<KATAGAKI_FREELIST>(proc)(answer); });
}

}  // extern "C"

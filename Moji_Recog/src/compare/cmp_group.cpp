// Group comparison: several characters of one kind and one candidate-class
// list compared in one walk over the templates, each keeping its own
// candidates with the same rules as a comparison of its own, so grouping
// never changes a result.
#include <algorithm>
#include <cstring>
#include <vector>

#include "Moji_Recog/src/compare/cmp_request.h"
#include "Moji_Recog/src/compare/keeper.h"
#include "Moji_Recog/src/tagen/tagen.h"

namespace glyphcore {
namespace {

using cmp::Held;
using cmp::Keeper;

constexpr uint16_t kGroupMark = 0x8000;  // CCB +44 while its group runs
constexpr uint32_t kPreBufferBytes = sizeof(CCB::pre_buffer);

void reject(CCB& ccb) {
  ccb.state |= kCcbRejected | kCcbDecided;
  tagen_clear_candidates(&ccb);
}

// Pre-candidates and then the index list over them must fit the buffer:
// 8 bytes per entry, and 4 per list slot plus the terminator.
bool pre_buffer_holds(uint32_t entries) {
  return entries * sizeof(CCB_CAND) <= kPreBufferBytes &&
         (entries + 1) * sizeof(uint32_t) <= kPreBufferBytes;
}

struct Member {
  CCB* ccb;
  CMP_REQUEST req;
  Keeper keeper;
  bool failed = false;
};

uint32_t position_of(const CMP_REQUEST& r, uint32_t list_index) {
  return r.class_table != nullptr ? static_cast<uint32_t>(r.row - r.class_table) : list_index;
}

const CMP_CODETBL* row_at(const CMP_REQUEST& r, uint32_t position) {
  return r.class_table != nullptr ? r.class_table + position : r.class_list[position];
}

// Writes the held rows to the CCB's buffer as {row, distance}, then the list
// of their indexes over them, and points the CCB at that list.
const uint32_t* build_pre_list(CCB& ccb, const std::vector<Held>& held) {
  auto* bytes = reinterpret_cast<uint8_t*>(ccb.pre_buffer);
  for (size_t i = 0; i < held.size(); ++i) ccb.pre_buffer[i] = {held[i].position, held[i].d};
  for (size_t i = 0; i < held.size(); ++i) {
    const uint32_t slot = ccb.pre_buffer[i].row;  // entry i lies at or after slot i
    std::memcpy(bytes + i * sizeof(uint32_t), &slot, sizeof slot);
  }
  const uint32_t end = kNoCandidateRow;
  std::memcpy(bytes + held.size() * sizeof(uint32_t), &end, sizeof end);
  ccb.pre_list = reinterpret_cast<const uint32_t*>(bytes);
  return ccb.pre_list;
}

}  // namespace

uint32_t cmp_group_run(const CMP_REQUEST& request, CCB* const* ccbs, uint32_t n) {
  if (request.class_list == nullptr || ccbs == nullptr) return 0;
  const bool has_pre = cmp_has_preclass(request.kind) && request.pre_count != 0;
  // With k = 0 the pre-classifier is the classifier; otherwise it narrows
  // each character's list first.
  const bool pre_only = has_pre && request.k == 0;
  const bool pre = has_pre && request.k != 0;
  const uint32_t pre_entries = std::max(request.pre_count, request.wanted);

  std::vector<Member> members;
  members.reserve(n);
  for (uint32_t i = 0; i < n; ++i) {
    CCB* ccb = ccbs[i];
    if (ccb == nullptr) continue;
    if (static_cast<int16_t>(ccb->mode_bits) < 0) {
      reject(*ccb);
      continue;
    }
    CMP_REQUEST r = request;
    r.features = ccb->features;
    r.out = ccb->raw.cand;
    r.count = 0;
    r.capacity = 0;
    r.row = nullptr;
    std::memcpy(ccb->group_request, &r, sizeof r);
    ccb->mode_bits |= kGroupMark;
    ccb->class_table = request.class_table;
    ccb->pre_list = nullptr;
    bool failed = false;
    if (pre) {
      ccb->pre_capacity = kPreBufferBytes;
      failed = !pre_buffer_holds(pre_entries);
    }
    members.push_back({ccb, r, Keeper(pre ? pre_entries : request.wanted), failed});
  }

  // One walk over the class list for the whole group.
  const auto walk = [&](bool by_pre) {
    for (uint32_t li = 0; request.class_list[li] != nullptr; ++li) {
      for (Member& m : members) {
        if (m.failed) continue;
        m.req.row = request.class_list[li];
        m.keeper.offer({m.req.row, cmp_evaluate(m.req, by_pre), position_of(m.req, li)});
      }
    }
  };
  walk(pre || pre_only);

  for (Member& m : members) {
    if (m.failed) continue;
    if (pre) {
      // The held rows, in held order, are this character's own list.
      const std::vector<Held> pre_held = m.keeper.held();
      const uint32_t* list = build_pre_list(*m.ccb, pre_held);
      Keeper keeper(std::min<size_t>(pre_held.size(), request.wanted));
      for (size_t i = 0; list[i] != kNoCandidateRow; ++i) {
        m.req.row = row_at(m.req, list[i]);
        keeper.offer({m.req.row, cmp_evaluate(m.req, false), list[i]});
      }
      cmp::write_out(m.req, keeper.final_order());
    } else {
      cmp::write_out(m.req, m.keeper.final_order());
    }
    m.req.row = nullptr;
  }

  uint32_t found = 0;
  for (Member& m : members) {
    CCB& ccb = *m.ccb;
    ccb.mode_bits &= static_cast<uint16_t>(~kGroupMark);
    std::memcpy(ccb.group_request, &m.req, sizeof m.req);
    if (m.failed || m.req.count == 0) {
      reject(ccb);
      continue;
    }
    ccb.raw.count = m.req.count;
    ccb.state |= kCcbCompared;
    if (has_pre) ccb.state |= kCcbPreClassified;
    ++ccb.compare_count;
    ++found;
  }
  return found;
}

}  // namespace glyphcore

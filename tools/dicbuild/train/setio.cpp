// Writing, installing and opening the trained set.
#include "tools/dicbuild/train/setio.h"

#include "Moji_Recog/src/dicwrite.h"
#include "platform/files.h"
#include "tools/dicbuild/output/output.h"
#include "tools/dicbuild/train/convert.h"

namespace dicbuild {

uint32_t write_trained_set(const std::string& folder, const Trained& t, std::vector<std::string>& findings) {
  const TrainedSet set = to_trained_set(t);
  // Both checks return 13 before anything touches the disk, so a set that breaks the rules leaves
  // `folder` as it was.
  findings = check_trained_set(set);
  if (!findings.empty()) return 13;
  std::vector<NamedPayload> payloads = member_payloads(set, &findings);
  if (!findings.empty()) return 13;
  std::vector<dicw::SetMember> members;
  for (NamedPayload& p : payloads) members.push_back({p.name, std::move(p.payload), p.comment});
  if (const uint32_t made = plat::make_dirs(folder); made != 0) return made;
  if (const uint32_t rc = dicw::write_set(folder, set.key, set.title, 1, members); rc != 0) return rc;
  // The written set is checked once more; what it finds comes back through `findings`, but the
  // result stays 0.
  findings = check_written_set(folder);
  return 0;
}

OpenSet::OpenSet(const std::string& folder, const std::string& scratch) {
  // The counter gives each OpenSet of the process its own install folder: inst-1, inst-2 and so
  // on.
  static int serial = 0;
  const std::string inst = scratch + "/inst-" + std::to_string(++serial);
  status_ = Vesk_MojiRecog_Install(folder.c_str(), inst.c_str(), nullptr, 'C', 0);
  if (status_ != 0) return;
  ctx_ = Vesk_MojiRecog_Get_Area_of_DIC_LIST();
  // A null context area reports 8 even though the install succeeded.
  if (ctx_ == nullptr) {
    status_ = 8;
    return;
  }
  status_ = Vesk_MojiRecog_Open(ctx_);
  open_ = status_ == 0;
}

OpenSet::~OpenSet() {
  // Close runs only when Open succeeded, while the area is freed whenever it was obtained.
  if (ctx_ != nullptr) {
    if (open_) Vesk_MojiRecog_Close(ctx_);
    Vesk_MojiRecog_Free_Area_of_DIC_LIST(ctx_);
  }
}

}  // namespace dicbuild

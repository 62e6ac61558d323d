#include "render/render_target.h"

namespace qor {

bool RenderTarget::beginFile(const std::string& path, std::string* error) {
  discard();
  if (!file_.open(path)) {
    *error = "cannot create the file";
    return false;
  }
  begun_ = true;
  return true;
}

bool RenderTarget::beginFile(const ConfinedFolder& folder, const std::string& name,
                             std::string* error) {
  discard();
  if (!file_.openIn(folder, name)) {
    *error = "cannot create the file";
    return false;
  }
  begun_ = true;
  return true;
}

bool RenderTarget::beginMemory(std::string* out, std::string* error) {
  (void)error;  // memory cannot fail to begin
  discard();
  memory_ = out;
  begun_ = true;
  return true;
}

void RenderTarget::write(std::string_view bytes) {
  if (memory_ != nullptr) {
    memory_->append(bytes);
  } else if (begun_) {
    file_.write(bytes);
  }
}

bool RenderTarget::finish(std::string* error) {
  if (!begun_) {
    *error = "cannot create the file";
    return false;
  }
  begun_ = false;
  if (memory_ != nullptr) {
    memory_ = nullptr;
    return true;
  }
  if (!file_.commit()) {
    *error = "cannot write the file";
    return false;
  }
  return true;
}

void RenderTarget::discard() {
  file_.discard();
  memory_ = nullptr;
  begun_ = false;
}

}  // namespace qor

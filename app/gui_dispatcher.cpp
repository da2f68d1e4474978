#include "app/gui_dispatcher.h"

namespace vemora::app {

GuiDispatcher::GuiDispatcher(QObject* context) : context_(context), shared_(std::make_shared<Shared>()) {}

GuiDispatcher::~GuiDispatcher() { beginShutdown(); }

void GuiDispatcher::beginShutdown() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->shutdown = true;
  }
  shared_->wake.notify_all();
}

bool GuiDispatcher::shutdownBegun() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->shutdown;
}

}  // namespace vemora::app

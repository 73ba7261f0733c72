/*
 * Wires the launcher and the closer to one workspace and one catalogue, and passes requests on to
 * them.
 */
#include "Hands/Programs.h"

#include "Hands/DesktopWorkspace.h"

namespace tuvela {

Programs::Programs(std::shared_ptr<Workspace> workspace, std::shared_ptr<Clock> clock, QStringList folders)
    : workspace_(workspace),
      catalogue_(std::make_shared<Catalogue>(std::move(folders), clock)),
      launcher_(workspace, catalogue_, clock),
      closer_(workspace, catalogue_, clock) {
    catalogue_->running = [workspace] { return workspace->running(); };
    // One shared record: what the launcher notes here, the closer can look up.
    auto opened = std::make_shared<Opened>();
    launcher_.noteOpenedIn(opened);
    closer_.findOpenedIn(opened);
}

QCoro::Task<QStringList> Programs::names() {
    // This local reference keeps the catalogue alive while the coroutine is suspended, even if
    // this object goes away.
    std::shared_ptr<Catalogue> catalogue = catalogue_;
    const Catalogue::Apps apps = co_await catalogue->apps();
    co_return apps.keys();
}

std::shared_ptr<Workspace> Programs::desktop(std::shared_ptr<Windows> windows, std::shared_ptr<Clock> clock) {
    return std::make_shared<DesktopWorkspace>(std::move(windows), std::make_shared<Processes>(std::move(clock)));
}

} // namespace tuvela

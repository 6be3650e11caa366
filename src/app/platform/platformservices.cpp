/*
 * Keeps at most one owned instance of each desktop facility in a single static registry and hands
 * out raw pointers to it. Each setter moves its instance in and destroys whatever it replaces.
 * Each getter returns the current pointer, or nullptr for an empty slot. reset() empties every
 * slot in a fixed order.
 */
#include "app/platform/platformservices.h"

#include "app/platform/clipboard.h"
#include "app/platform/trayservice.h"
#include "app/platform/urlopener.h"
#include "app/platform/windowservice.h"

namespace vorta {

namespace {
struct Registry {
    std::unique_ptr<Clipboard> clipboard;
    std::unique_ptr<TrayService> tray;
    std::unique_ptr<UrlOpener> urlOpener;
    std::unique_ptr<WindowService> window;
};

Registry &registry()
{
    // A function-local static is built on first use, so getters and setters work whenever they are
    // first called.
    static Registry instance;
    return instance;
}
}  // namespace

Clipboard *PlatformServices::clipboard()
{
    return registry().clipboard.get();
}
TrayService *PlatformServices::tray()
{
    return registry().tray.get();
}
UrlOpener *PlatformServices::urlOpener()
{
    return registry().urlOpener.get();
}
WindowService *PlatformServices::window()
{
    return registry().window.get();
}

void PlatformServices::setClipboard(std::unique_ptr<Clipboard> service)
{
    registry().clipboard = std::move(service);
}
void PlatformServices::setTray(std::unique_ptr<TrayService> service)
{
    registry().tray = std::move(service);
}
void PlatformServices::setUrlOpener(std::unique_ptr<UrlOpener> service)
{
    registry().urlOpener = std::move(service);
}
void PlatformServices::setWindow(std::unique_ptr<WindowService> service)
{
    registry().window = std::move(service);
}

void PlatformServices::reset()
{
    // Reverse order of registration in the runner.
    registry().window.reset();
    // Any pointer obtained from a getter dangles once its slot is reset or replaced.
    registry().urlOpener.reset();
    registry().tray.reset();
    registry().clipboard.reset();
}

}  // namespace vorta

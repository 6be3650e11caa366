#pragma once
// The desktop facilities the client reaches through one interface each: clipboard, tray, browser
// and window. The runner (tarnlet) registers the Qt implementations at launch; tests register
// recording fakes. A facility that was never registered reads as nullptr. (The console is a
// plug-in on a method channel, not one of these.)

#include <memory>

namespace vorta {

class Clipboard;
class TrayService;
class UrlOpener;
class WindowService;

class PlatformServices {
public:
    static Clipboard *clipboard();
    static TrayService *tray();
    static UrlOpener *urlOpener();
    static WindowService *window();

    static void setClipboard(std::unique_ptr<Clipboard> service);
    static void setTray(std::unique_ptr<TrayService> service);
    static void setUrlOpener(std::unique_ptr<UrlOpener> service);
    static void setWindow(std::unique_ptr<WindowService> service);

    // Drops every registration (at exit, before the application object goes; between tests).
    static void reset();
};

}  // namespace vorta

#pragma once
// The registry of the eight long-lived controllers. Each field is set exactly once; reading an
// unset field or setting a set one is an error that names the field. It names the controllers by
// declaration only, so the screens and the desktop reach them from here; start-up fills it
// (startup/controllersinit.cpp). The core engine never uses it.

#include <QString>
#include <stdexcept>

namespace vorta {

class TrayController;
class WindowController;
class CoreController;
class ConfigController;
class ClashService;
class ServiceController;
class GlobalController;
class DialogController;

class ControllerError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

class Controllers {
public:
    TrayController &tray() const { return get(m_tray, "tray"); }
    WindowController &window() const { return get(m_window, "window"); }
    CoreController &core() const { return get(m_core, "core"); }
    ConfigController &config() const { return get(m_config, "config"); }
    ClashService &service() const { return get(m_service, "service"); }
    ServiceController &cc_service() const { return get(m_ccService, "cc_service"); }
    GlobalController &global() const { return get(m_global, "global"); }
    DialogController &dialog() const { return get(m_dialog, "dialog"); }

    void setTray(TrayController *c) { set(m_tray, c, "tray"); }
    void setWindow(WindowController *c) { set(m_window, c, "window"); }
    void setCore(CoreController *c) { set(m_core, c, "core"); }
    void setConfig(ConfigController *c) { set(m_config, c, "config"); }
    void setService(ClashService *c) { set(m_service, c, "service"); }
    void setCcService(ServiceController *c) { set(m_ccService, c, "cc_service"); }
    void setGlobal(GlobalController *c) { set(m_global, c, "global"); }
    void setDialog(DialogController *c) { set(m_dialog, c, "dialog"); }

    // Fills the fields from the dependency registry, in the fixed order
    // tray, window, core, config, service, global, dialog, cc_service (defined in startup/).
    void init();

    // Whether a field has been set (for code that may run before start-up completes).
    bool hasGlobal() const { return m_global != nullptr; }
    bool isFilled() const;

    // Tests start every case from an empty registry.
    void resetForTests();

private:
    template <typename T>
    static T &get(T *field, const char *name)
    {
        if (!field)
            throw ControllerError(std::string("Controllers.") + name + " is not initialised");
        return *field;
    }
    template <typename T>
    static void set(T *&field, T *value, const char *name)
    {
        if (field)
            throw ControllerError(std::string("Controllers.") + name + " has already been initialised");
        field = value;
    }

    TrayController *m_tray = nullptr;
    WindowController *m_window = nullptr;
    CoreController *m_core = nullptr;
    ConfigController *m_config = nullptr;
    ClashService *m_service = nullptr;
    ServiceController *m_ccService = nullptr;
    GlobalController *m_global = nullptr;
    DialogController *m_dialog = nullptr;
};

// The one global registry, created on first use with every field unset.
Controllers &controllers();

}  // namespace vorta

#pragma once

#include <string>

#include <QObject>

#include "connectiontracker.h"
#include "coreconfig.h"
#include "inboundlisteners.h"
#include "proxytable.h"
#include "safepath.h"
#include "selectioncache.h"

struct CoreOptions
{
    std::string homeDir;             // absolute
    std::string configFile;          // absolute, or "-" for standard input
    std::string stdinConfig;         // the text read when configFile is "-"
    std::string secretOverride;      // -secret / CLASH_OVERRIDE_SECRET, used when non-empty
    std::string controllerOverride;  // -ext-ctl / CLASH_OVERRIDE_EXTERNAL_CONTROLLER
};

// The running core: the loaded configuration, the outbounds with their selections, the
// inbound ports and the open connections.
class CoreRuntime : public QObject
{
    Q_OBJECT

public:
    explicit CoreRuntime(CoreOptions options, QObject *parent = nullptr);
    ~CoreRuntime() override;

    const CoreOptions &options() const { return m_options; }
    const SafePaths &safePaths() const { return m_safePaths; }

    // Parses the start-up file (-f) again; throws ConfigError.
    CoreConfig loadStartupConfig() const;

    // At start (and on SIGHUP): everything, including the controller address and secret.
    void applyInitial(CoreConfig config);
    // PUT /configs: inbound settings only with force; controller and secret never.
    void apply(CoreConfig next, bool force);
    // Re-creates listeners from the current values (no-op for unchanged ports).
    void applyListeners();

    const CoreConfig &config() const { return m_config; }
    CoreConfig &config() { return m_config; }
    ProxyTable &proxies() { return m_proxies; }
    ConnectionTracker &tracker() { return m_tracker; }
    const InboundListeners &inbounds() const { return *m_inbounds; }
    const std::string &secret() const { return m_secret; }
    const std::string &controllerAddress() const { return m_controller; }

    // Keeps a group's choice in cache.db when profile.store-selected is on.
    void rememberSelection(const std::string &group, const std::string &member);
    void applyLogLevel();
    void applyTun();

private:
    CoreOptions m_options;
    SafePaths m_safePaths;
    CoreConfig m_config;
    ConnectionTracker m_tracker;
    ProxyTable m_proxies;
    SelectionCache m_cache;
    InboundListeners *m_inbounds;
    std::string m_secret;
    std::string m_controller;
};

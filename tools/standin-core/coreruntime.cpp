/*
 * Owns the running state and applies configurations to it. A parsed CoreConfig replaces m_config,
 * then the log level, TUN and the proxy table are refreshed from it, and the inbound listeners are
 * rebuilt only when forced. applyInitial also fixes the secret and controller address, which later
 * applies leave alone.
 */
#include "coreruntime.h"

#include "configparser.h"
#include "logger.h"
#include "yamlfields.h"

// The initializers depend on member order: m_options is declared first, so m_safePaths and m_cache
// read homeDir after the move.
CoreRuntime::CoreRuntime(CoreOptions options, QObject *parent)
    : QObject(parent),
      m_options(std::move(options)),
      m_safePaths(SafePaths::fromEnvironment(m_options.homeDir)),
      m_cache(m_options.homeDir)
{
    InboundContext context;
    context.tracker = &m_tracker;
    // The callback captures this and reads m_config on each call, so a later apply changes routing
    // without rebuilding the listeners.
    context.route = [this](const ConnectionMeta &meta) { return m_proxies.route(meta, m_config.mode, m_config.rules); };
    m_inbounds = new InboundListeners(context, this);
}

// Sessions report to the tracker when they go, so the listeners must go before it.
CoreRuntime::~CoreRuntime()
{
    delete m_inbounds;
}

CoreConfig CoreRuntime::loadStartupConfig() const
{
    if (m_options.configFile == "-") {
        // Configuration read from standard input must be non-empty before it is parsed.
        if (m_options.stdinConfig.empty())
            throw ConfigError("configuration file - is empty");
        return parseCoreConfig(m_options.stdinConfig, m_options.homeDir);
    }
    return loadCoreConfigFile(m_options.configFile, m_options.homeDir);
}

void CoreRuntime::applyInitial(CoreConfig config)
{
    m_secret = m_options.secretOverride.empty() ? config.secret : m_options.secretOverride;
    m_controller = m_options.controllerOverride.empty() ? config.externalController : m_options.controllerOverride;
    apply(std::move(config), true);
}

void CoreRuntime::apply(CoreConfig next, bool force)
{
    // Without force, every inbound field is carried over from the running config, so a reload
    // cannot move ports or change the access lists.
    if (!force) {
        next.port = m_config.port;
        next.socksPort = m_config.socksPort;
        next.redirPort = m_config.redirPort;
        next.tproxyPort = m_config.tproxyPort;
        next.mixedPort = m_config.mixedPort;
        next.allowLan = m_config.allowLan;
        next.bindAddress = m_config.bindAddress;
        next.authentication = m_config.authentication;
        next.skipAuthPrefixes = m_config.skipAuthPrefixes;
        next.lanAllowedIps = m_config.lanAllowedIps;
        next.lanDisallowedIps = m_config.lanDisallowedIps;
    }
    m_config = std::move(next);
    applyLogLevel();
    applyTun();
    // Saved selections are restored only when store-selected is on in the new config; otherwise
    // the table rebuilds from an empty map.
    m_proxies.rebuild(m_config, m_config.storeSelected ? m_cache.load() : std::map<std::string, std::string>{});
    if (force)
        applyListeners();
}

void CoreRuntime::applyListeners()
{
    if (m_config.redirPort != 0 || m_config.tproxyPort != 0)
        corelog::error("Start Redir/TProxy server error: transparent proxying is not available in this core");
    m_inbounds->apply(m_config.port, m_config.socksPort, m_config.mixedPort);
}

void CoreRuntime::applyLogLevel()
{
    // Info stays in effect unless parseLevel writes another level.
    corelog::Level level = corelog::Level::Info;
    corelog::parseLevel(m_config.logLevel, level);
    corelog::setLevel(level);
}

// TUN needs privileges this core never has; like the core, the failure is only logged.
void CoreRuntime::applyTun()
{
    if (!m_config.tun.enable)
        return;
    // Each apply that has TUN enabled logs this error again.
    m_config.tun.enable = false;
    corelog::error("Start TUN listening error: configure tun interface: operation not permitted");
}

void CoreRuntime::rememberSelection(const std::string &group, const std::string &member)
{
    if (m_config.storeSelected)
        m_cache.store(group, member);
}

// standin-core: a local stand-in for the Clash-compatible proxy core (mihomo), for tests and the
// demo. It reads the same YAML, refuses what the core refuses, serves the core's REST controller
// and runs a working mixed (HTTP + SOCKS5) port that connects directly, to loopback only.
//
// Command line: -d <home dir>  -f <config file|->  -t (test the file)  -v (version)
//               -ext-ctl <address>  -secret <secret>   (override the file when non-empty)
//
// Test knobs (environment):
//   STANDIN_CORE_API_DELAY_MS=<ms>        open the REST controller only after this delay
//   STANDIN_CORE_EXIT_AFTER_MS=<ms>       exit by itself after this time...
//   STANDIN_CORE_EXIT_CODE=<n>            ...with this exit code (default 1)
//   STANDIN_CORE_STATUS="PUT /configs=400;GET /configs=500:text"
//                                         answer these routes with this status and
//                                         {"message": text} (default text "injected failure")
//   STANDIN_CORE_HANG="PUT /configs;GET /version"
//                                         accept these requests and never answer
//   STANDIN_CORE_REQUEST_LOG=<file>       append "<METHOD> <path?query> auth=yes|no" per request
// Patterns are "METHOD PATH"; METHOD may be "*", PATH may end in "*" to match a prefix. The
// status and hang knobs act before routing and authentication.
// Also honoured like the core: SAFE_PATHS, SKIP_SAFE_PATH_CHECK, CLASH_HOME_DIR,
// CLASH_CONFIG_FILE, CLASH_OVERRIDE_SECRET, CLASH_OVERRIDE_EXTERNAL_CONTROLLER.
// SIGINT and SIGTERM end the process with exit code 0; SIGHUP reloads the -f file.

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <map>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include "apirouter.h"
#include "apiserver.h"
#include "configparser.h"
#include "coreruntime.h"
#include "logger.h"
#include "routes.h"
#include "testknobs.h"
#include "yamlfields.h"

namespace {

int g_signalPipe[2] = {-1, -1};

void onSignal(int number)
{
    char byte = char(number);
    [[maybe_unused]] ssize_t written = ::write(g_signalPipe[0], &byte, 1);
}

struct Flags
{
    std::map<std::string, std::string> values;
    bool version = false;
    bool test = false;
};

// Go's flag syntax: -name value, -name=value, --name value; booleans take no value.
bool parseFlags(int argc, char **argv, Flags &flags)
{
    static const std::set<std::string> valued{"d", "f", "ext-ctl", "secret", "ext-ui", "ext-ctl-unix",
                                              "ext-ctl-pipe", "config", "m"};
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg.size() < 2 || arg[0] != '-' || arg == "--")
            break;
        std::string name = arg.substr(arg[1] == '-' ? 2 : 1);
        std::string value;
        bool hasValue = false;
        if (auto eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            hasValue = true;
        }
        if (name == "v" || name == "t") {
            bool on = !hasValue || value == "true" || value == "1";
            (name == "v" ? flags.version : flags.test) = on;
        } else if (valued.count(name)) {
            if (!hasValue) {
                if (i + 1 >= argc) {
                    std::cerr << "flag needs an argument: -" << name << "\n";
                    return false;
                }
                value = argv[++i];
            }
            flags.values[name] = value;
        } else {
            std::cerr << "flag provided but not defined: -" << name << "\n"
                      << "Usage of standin-core:\n  -d string\n  -f string\n  -t\n  -v\n"
                         "  -ext-ctl string\n  -secret string\n";
            return false;
        }
    }
    return true;
}

std::string envOr(const char *name, const std::string &fallback = {})
{
    const char *value = std::getenv(name);
    return value && *value ? value : fallback;
}

std::string absolute(const std::string &path)
{
    return std::filesystem::absolute(path).lexically_normal().string();
}

std::string defaultHome()
{
    std::string home = envOr("HOME");
    std::string config = home + "/.config/mihomo";
    std::string xdg = envOr("XDG_CONFIG_HOME");
    if (!std::filesystem::exists(config) && !xdg.empty())
        return xdg + "/mihomo";
    return config;
}

// Like the core: a missing home dir is created, and so is a missing config file.
void prepareHome(const CoreOptions &options)
{
    std::error_code ec;
    std::filesystem::create_directories(options.homeDir, ec);
    if (options.configFile != "-" && !std::filesystem::exists(options.configFile)) {
        std::FILE *file = std::fopen(options.configFile.c_str(), "w");
        if (file) {
            std::fputs("mixed-port: 7890\n", file);
            std::fclose(file);
        }
    }
}

void installSignalHandlers(CoreRuntime &runtime, ApiServer &api)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return;
    struct sigaction action{};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : {SIGINT, SIGTERM, SIGHUP})
        sigaction(number, &action, nullptr);

    auto *notifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, &runtime);
    QObject::connect(notifier, &QSocketNotifier::activated, &runtime, [&runtime, &api] {
        char number = 0;
        if (::read(g_signalPipe[1], &number, 1) != 1)
            return;
        if (number == SIGHUP) {
            try {
                runtime.applyInitial(runtime.loadStartupConfig());
                if (!runtime.controllerAddress().empty())
                    api.listen(runtime.controllerAddress());
                else
                    api.close();
            } catch (const ConfigError &e) {
                corelog::error(std::string("Parse config error: ") + e.what());
            }
            return;
        }
        api.close();
        runtime.tracker().closeAll();
        QCoreApplication::exit(0);
    });
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Flags flags;
    if (!parseFlags(argc, argv, flags))
        return 2;
    if (flags.version) {
        std::printf("Mihomo Meta %s linux amd64 with standin-core (Qt %s) %s\n", kCoreVersion, qVersion(), __DATE__);
        return 0;
    }

    CoreOptions options;
    std::string home = flags.values.count("d") ? flags.values["d"] : envOr("CLASH_HOME_DIR");
    options.homeDir = home.empty() ? defaultHome() : absolute(home);
    std::string file = flags.values.count("f") ? flags.values["f"] : envOr("CLASH_CONFIG_FILE");
    options.configFile = file.empty() ? options.homeDir + "/config.yaml" : file == "-" ? "-" : absolute(file);
    options.secretOverride = flags.values.count("secret") ? flags.values["secret"] : envOr("CLASH_OVERRIDE_SECRET");
    options.controllerOverride =
        flags.values.count("ext-ctl") ? flags.values["ext-ctl"] : envOr("CLASH_OVERRIDE_EXTERNAL_CONTROLLER");
    if (options.configFile == "-")
        options.stdinConfig.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    prepareHome(options);

    CoreRuntime runtime(options);
    if (flags.test) {
        try {
            runtime.loadStartupConfig();
        } catch (const ConfigError &e) {
            corelog::error(e.what());
            std::printf("configuration file %s test failed\n", options.configFile.c_str());
            return 1;
        }
        std::printf("configuration file %s test is successful\n", options.configFile.c_str());
        return 0;
    }

    auto started = std::chrono::steady_clock::now();
    corelog::info("Start initial configuration in progress");
    try {
        runtime.applyInitial(runtime.loadStartupConfig());
    } catch (const ConfigError &e) {
        corelog::fatal(std::string("Parse config error: ") + e.what());
        return 1;
    }
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    corelog::info("Initial configuration complete, total time: " + std::to_string(elapsed.count()) + "ms");

    TestKnobs knobs = TestKnobs::fromEnvironment();
    ApiRouter router(runtime, knobs);
    ApiServer api(router, runtime.tracker());
    installSignalHandlers(runtime, api);

    if (!runtime.controllerAddress().empty()) {
        QTimer::singleShot(std::max(0, knobs.apiDelayMs), &api, [&api, &runtime] {
            api.listen(runtime.controllerAddress());
        });
    }
    if (knobs.exitAfterMs > 0) {
        QTimer::singleShot(knobs.exitAfterMs, &app, [code = knobs.exitCode] {
            corelog::warning("exiting as STANDIN_CORE_EXIT_AFTER_MS asks, code " + std::to_string(code));
            QCoreApplication::exit(code);
        });
    }
    return app.exec();
}

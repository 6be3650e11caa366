#pragma once
// An automation hook for producing the documentation's screenshots; off unless the environment
// variable VORTA_SCREENSHOT_PLAN names a JSON plan. The plan is a list of steps run one after the
// other on the event loop, against the real client:
//
//   {"output": "docs/screenshots", "suffix": "zh_CN",
//    "steps": [
//      {"do": "waitRoute", "route": "/login", "timeout": 20000},
//      {"do": "wait", "ms": 500},
//      {"do": "shot", "name": "login"},                     // <output>/login-<suffix>.png
//      {"do": "set", "item": "emailField", "property": "text", "value": "a@b.c"},
//      {"do": "click", "item": "loginButton"},              // a mouse click in the item's middle
//      {"do": "waitItem", "item": "dialogMessage", "timeout": 5000},
//      {"do": "waitProperty", "route": "/home", "property": "isLoading", "value": false},
//      {"do": "call", "route": "/node", "method": "pingAll"},
//      {"do": "navigate", "op": "push", "route": "/node"},  // push, replace or back
//      {"do": "close"},                                     // the window's close button
//      {"do": "mark", "name": "ready"},                     // "screenshot plan: mark ready <ns>"
//      {"do": "waitFile", "path": "/tmp/go"},               // until a launcher creates the file
//      {"do": "exit"}                                       // the normal exit sequence (SIGTERM)
//    ]}
//
// "item" is an object name in the window (dialogs included). "output" is taken relative to the
// plan's folder; "suffix" defaults to the locale's name. A step that times out ends the run with
// "screenshot plan: failed: ..." on standard error and then the normal exit, so a script notices.
// A mark's number is CLOCK_MONOTONIC in nanoseconds, for launchers that time the client from
// outside (the benchmarks).

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

class QQuickItem;
class QQuickWindow;
class QTimer;

namespace vorta {

class ScreenshotDriver : public QObject {
    Q_OBJECT
public:
    ScreenshotDriver(QJsonObject plan, QString planDir, QObject *parent = nullptr);

    // Reads the plan named by VORTA_SCREENSHOT_PLAN and starts it; does nothing when unset.
    static void startFromEnvironment();

private:
    void tick();
    // True when the step is done (the next one may run); false to look again on the next tick.
    bool runStep(const QJsonObject &step);
    void fail(const QString &why);
    QQuickWindow *window() const;
    QQuickItem *findItem(const QString &objectName) const;
    bool click(QQuickItem *item);
    bool shot(const QString &name);

    QTimer *m_timer = nullptr;
    QJsonArray m_steps;
    QString m_output;
    QString m_suffix;
    int m_index = 0;
    qint64 m_stepStarted = -1;
};

}  // namespace vorta

/*
 * Implements the screen-test harness: fakes for the dialog presenter, URL opener and administrator
 * launcher, plus a ScreenEnvironment and a ScreenWindow. ScreenEnvironment fills the
 * DependencyRegistry and the controllers() set with real controllers wired to those fakes.
 * ScreenWindow loads one QML view offscreen and finds and clicks its items by object name. The
 * environment's constructor resets the controllers set, the registry and PlatformServices before
 * wiring, and its destructor resets them again. In the screen tests a ScreenWindow is built after
 * the environment, from a controller that openScreen took from the registry.
 */
#include "screenharness.h"

#include "app/engine/clashservice.h"
#include "app/engine/configcontroller.h"
#include "app/connection/controllers.h"
#include "app/engine/corecontroller.h"
#include "app/screens/dialog/dialogcontroller.h"
#include "app/connection/globalcontroller.h"
#include "app/engine/servicecontroller.h"
#include "app/platform/platformservices.h"
#include "app/account/localstorageservice.h"
#include "app/desktop/ui/qmltypes.h"
#include "support/testpaths.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFile>
#include <QEventLoop>
#include <QQmlComponent>
#include <QTest>
#include <QTimer>

namespace vorta::test {

QCoro::Task<std::optional<bool>> RecordingDialogs::present(NormalDialogRequest request)
{
    // The request is recorded before the pause, so a test can see it while the answer is still
    // pending.
    shown.append(request);
    // Waits thinkingTime (100 ms unless a test changes it), so the caller never gets its answer at
    // once.
    co_await QCoro::sleepFor(thinkingTime);
    std::optional<bool> answer;
    // Answers are used in order; once the queue is empty the result is nullopt, which stands for a
    // dismissed dialog.
    if (!answers.empty()) {
        answer = answers.front();
        answers.pop_front();
    }
    co_return answer;
}

bool RecordingUrlOpener::openUrl(const QUrl &url)
{
    // Every address is recorded, even the empty one that is refused.
    opened.append(url);
    return !url.isEmpty();
}

QCoro::Task<ProcessResult> PendingAdminLauncher::runAsAdmin(QString, QStringList)
{
    // The password prompt is still open when the test ends.
    co_await QCoro::sleepFor(std::chrono::hours(24));
    // Reached only after the 24-hour sleep, so no test sees a result.
    co_return ProcessResult{};
}

ScreenEnvironment::ScreenEnvironment() : m_dialogs(std::make_shared<RecordingDialogs>())
{
    // Shared state is reset before anything is registered, so nothing from an earlier test
    // survives in controller slots, registry entries or platform services.
    controllers().resetForTests();
    auto &registry = DependencyRegistry::instance();
    registry.clear();
    PlatformServices::reset();

    // An asset folder with the images but without executables: no screen test starts a core.
    QDir(m_home.path()).mkpath(QStringLiteral("assets"));
    // The images are linked from the source tree rather than copied.
    QFile::link(sourceDir() + QStringLiteral("/assets/images"), m_home.path() + QStringLiteral("/assets/images"));
    // VORTA_ASSETS_DIR points the app at this folder under the temporary home.
    qputenv("VORTA_ASSETS_DIR", (m_home.path() + QStringLiteral("/assets")).toUtf8());

    auto urls = std::make_unique<RecordingUrlOpener>();
    // The raw pointer is kept before ownership moves to PlatformServices, so urls() can still
    // reach the recorder.
    m_urls = urls.get();
    PlatformServices::setUrlOpener(std::move(urls));

    // registry.put takes the unique_ptr and returns a pointer, which also fills the matching
    // controllers() slot.
    auto *core = registry.put(std::make_unique<CoreController>());
    // Nothing listens there: requests to the core fail at once instead of reaching a stray core.
    core->setApi(QStringLiteral("127.0.0.1:%1").arg(freePort()), QStringLiteral("test-secret"));
    controllers().setCore(core);
    auto *config = registry.put(std::make_unique<ConfigController>());
    controllers().setConfig(config);
    // The global controller does not exist yet, so ClashService gets a lambda that looks it up
    // when called and yields null while none is set.
    auto *clash = registry.put(std::make_unique<ClashService>(
        *config, *core, GlobalController::proxySwitchOf([] { return controllers().hasGlobal() ? &controllers().global() : nullptr; })));
    controllers().setService(clash);
    auto *service = registry.put(
        std::make_unique<ServiceController>(*config, *core, *clash, std::make_unique<PendingAdminLauncher>()));
    controllers().setCcService(service);
    auto *global = registry.put(std::make_unique<GlobalController>(std::make_unique<NoSystemProxy>()));
    controllers().setGlobal(global);
    // Both hosts are built above, so the global controller can follow them here.
    global->followHost(*clash);
    global->followHost(*service);
    auto *dialog = registry.put(std::make_unique<DialogController>());
    // The presenter is shared: the environment keeps m_dialogs so tests can read what was shown
    // and queue answers.
    dialog->setPresenter(m_dialogs);
    controllers().setDialog(dialog);
    registry.put(std::make_unique<LocalStorageService>());

    // Each test starts with /home as the router's only entry.
    Router::instance().replaceAll(QStringLiteral("/home"));
}

ScreenEnvironment::~ScreenEnvironment()
{
    // Let queued navigation and replies land while everything still exists.
    QTest::qWait(20);
    // Mirrors the constructor's reset, so the next test starts from empty registries.
    DependencyRegistry::instance().clear();
    controllers().resetForTests();
    PlatformServices::reset();
}

GlobalController &ScreenEnvironment::global()
{
    return controllers().global();
}

CoreController &ScreenEnvironment::core()
{
    return controllers().core();
}

ConfigController &ScreenEnvironment::config()
{
    return controllers().config();
}

ServiceController &ScreenEnvironment::serviceController()
{
    return controllers().cc_service();
}

ScreenWindow::ScreenWindow(const QString &view, QObject *controller)
    : m_engine(std::make_unique<QQmlEngine>()), m_window(std::make_unique<QQuickWindow>())
{
    registerQmlTypes();
    m_engine->addImportPath(QStringLiteral("qrc:/"));
    // Matches the page size set below, so the page fills the window.
    m_window->resize(400, 740);

    QQmlComponent component(m_engine.get(), QUrl(QStringLiteral("qrc:/Vorta/") + view));
    if (!component.isReady()) {
        // Qt 6.4 crashes when a component that failed to load is asked to create anything.
        m_errors = component.errorString();
        return;
    }
    QVariantMap properties;
    // Passed as an initial property, so the controller is set before the view's bindings first
    // evaluate.
    properties.insert(QStringLiteral("controller"), QVariant::fromValue(controller));
    QObject *object = component.createWithInitialProperties(properties);
    if (!object) {
        m_errors = component.errorString();
        return;
    }
    // Each failure path leaves m_page null and fills m_errors, so loaded() is false and errors()
    // says why.
    m_page = qobject_cast<QQuickItem *>(object);
    if (!m_page) {
        delete object;
        m_errors = QStringLiteral("the view is not an item");
        return;
    }
    // C++ ownership keeps the QML engine's garbage collector from deleting the page; the
    // destructor deletes it instead.
    QQmlEngine::setObjectOwnership(m_page, QQmlEngine::CppOwnership);
    m_page->setParentItem(m_window->contentItem());
    m_page->setSize(QSizeF(400, 740));
    m_window->show();
    // A window that is never exposed is recorded in m_errors but the page stays, so loaded() still
    // reports true.
    if (!QTest::qWaitForWindowExposed(m_window.get()))
        m_errors = QStringLiteral("the window was not exposed");
    settle();
}

ScreenWindow::~ScreenWindow()
{
    // m_page is a QPointer, so if the page was already destroyed this deletes null, which does
    // nothing.
    delete m_page.data();
}

namespace {
// Depth-first walk over the visual item tree, appending each item whose objectName matches,
// parents before their children.
void collect(QQuickItem *item, const QString &name, QList<QQuickItem *> &out)
{
    if (!item)
        return;
    if (item->objectName() == name)
        out.append(item);
    const auto children = item->childItems();
    for (QQuickItem *child : children)
        collect(child, name, out);
}
}  // namespace

QList<QQuickItem *> ScreenWindow::findAll(const QString &objectName) const
{
    QList<QQuickItem *> found;
    collect(m_window->contentItem(), objectName, found);
    // Popups and list delegates are items too; anything parented elsewhere is found by QObject.
    if (found.isEmpty() && m_page) {
        const auto more = m_page->findChildren<QQuickItem *>(objectName);
        found.append(more);
    }
    // This comparator moves visible items ahead of hidden ones and keeps tree order within each
    // group: [hidden A, visible B, hidden C, visible D] becomes [B, D, A, C].
    std::stable_sort(found.begin(), found.end(),
                     [](QQuickItem *a, QQuickItem *b) { return a->isVisible() && !b->isVisible(); });
    return found;
}

QQuickItem *ScreenWindow::find(const QString &objectName) const
{
    const auto found = findAll(objectName);
    return found.isEmpty() ? nullptr : found.constFirst();
}

QString ScreenWindow::text(const QString &objectName) const
{
    QQuickItem *item = find(objectName);
    return item ? item->property("text").toString() : QString();
}

bool ScreenWindow::click(QQuickItem *item)
{
    if (!item || !item->isVisible())
        return false;
    // QTest clicks in window coordinates, so the item's centre is mapped to the scene: a 100x40
    // item at scene (10,20) is clicked at (60,40).
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(m_window.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    // Waits 20 ms so the click's handlers and bindings run before the caller looks.
    settle(20);
    return true;
}

void ScreenWindow::settle(int milliseconds)
{
    // qWait keeps processing events while it waits, unlike a plain sleep.
    QTest::qWait(milliseconds);
}

}  // namespace vorta::test

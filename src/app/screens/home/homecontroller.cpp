/*
 * Drives the home screen. onInit creates the ConnectionService and ties GlobalController and
 * config signals to this screen's notify signals, then starts the opening load. That load fetches
 * the user, system config, stored login and nodes and prepares the core before it clears
 * isLoading. Work runs as detached QCoro tasks, and each await is followed by a QPointer check
 * because the controller can be destroyed while a task is suspended. The connect button passes a
 * chain of checks before ConnectionService stops or starts the connection. Errors set on
 * GlobalController are shown one at a time through DialogController.
 */
#include "app/screens/home/homecontroller.h"

#include "app/base/loghelper.h"
#include "app/engine/configcontroller.h"
#include "app/platform/freememory.h"
#include "app/i18n/i18n.h"
#include "app/connection/controllers.h"
#include "app/screens/dialog/dialogcontroller.h"
#include "app/connection/globalcontroller.h"
#include "app/engine/servicecontroller.h"
#include "app/screens/common/browser.h"
#include "app/screens/common/navigation.h"
#include "app/account/apiservice.h"
#include "app/screens/apppages.h"
#include "app/connection/connectionservice.h"
#include "app/connection/networkservice.h"
#include "app/account/userservice.h"
#include "app/base/detached.h"

#include <QCoro/QCoroTimer>
#include <QMetaEnum>
#include <QPointer>
#include <QTimer>

namespace vorta {

namespace {
QString orNull(const std::optional<QString> &text)
{
    // A missing value shows as the literal text null in the account fields.
    return text ? *text : QStringLiteral("null");
}
}  // namespace

// Members are set up in declaration order, so m_global and m_api are bound before NetworkService
// is built with them.
HomeController::HomeController(ApiService *api, QObject *parent)
    : ControllerBase(parent),
      m_global(controllers().global()),
      m_api(api ? *api : ApiService::_instance()),
      m_networkService(std::make_unique<NetworkService>(m_global, &m_api)),
      m_userService(std::make_unique<UserService>())
{
}

HomeController::~HomeController() = default;

void HomeController::onInit()
{
    ControllerBase::onInit();
    // The status callback holds a QPointer, so a report arriving after this controller is
    // destroyed is dropped.
    m_connectionService = std::make_unique<ConnectionService>(m_global, [self = QPointer<HomeController>(this)](ConnectionStatus status) {
        if (self)
            self->updateStatus(status);
    });

    // Every change of the error text tries to schedule a dialog.
    connect(&m_global, &GlobalController::errorMessageChanged, this, &HomeController::scheduleErrorDialog);
    connect(&m_global, &GlobalController::selectedNodeChanged, this, &HomeController::nodeTextChanged);
    connect(&m_global, &GlobalController::proxyModeChanged, this, &HomeController::modeIndexChanged);
    connect(&controllers().config(), &ConfigController::clashCoreMixedPortChanged, this, &HomeController::proxyAddressChanged);
    connect(m_networkService.get(), &NetworkService::replaceRouteRequested, this,
            [](const QString &route) { navigation::replaceLater(Routes::home, route); });
    // This also shows an error that was already set before the screen opened.
    scheduleErrorDialog();
    init();
}

void HomeController::init()
{
    // The zero-delay timer lets onInit return before the load starts, and the this context drops
    // it if the controller is destroyed first.
    QTimer::singleShot(0, this, [this] { startDetached(openingLoad(), QStringLiteral("HomeController opening load")); });
}

QCoro::Task<void> HomeController::openingLoad()
{
    QPointer<HomeController> self(this);
    // isLoading stays true for the whole load, and refreshUser is ignored while it does.
    setIsLoading(true);

    std::optional<User> user = co_await m_networkService->fetchUserinfo();
    if (!self)
        co_return;
    // When the user info fetch fails, the previous user record and its fields stay as they were.
    if (user) {
        m_user = std::move(*user);
        emit accountChanged();
    }

    std::optional<SysConfig> config = co_await m_networkService->fetchUserSysConfig();
    if (!self)
        co_return;
    if (config)
        m_sysConfig = std::move(*config);

    // An unreadable stored login or a failed node list is shown once; the rest of the load goes on,
    // so the screen never stays at the progress indicator.
    Result<std::optional<LocalUser>> local = co_await m_userService->fetchLocalUser();
    if (!self)
        co_return;
    if (!local) {
        m_global.handleApiError(local.error());
    } else if (local.value()) {
        m_localUser = std::move(*local.value());
        emit accountChanged();
    }

    const Status nodes = co_await m_global.fetchNodes();
    if (!self)
        co_return;
    if (!nodes)
        m_global.handleApiError(nodes.error());

    // The core is prepared only after the node list has been fetched, whether or not that fetch
    // succeeded.
    co_await m_connectionService->coreInit();
    if (!self)
        co_return;
    // With the default of 3 seconds, the progress indicator stays up that long after the core is
    // ready.
    co_await QCoro::sleepFor(m_settleDelay);
    if (!self)
        co_return;
    setIsLoading(false);
    // What start-up and the load parsed is freed by now (the node list, the configuration, the
    // screens' compilation).
    returnFreedMemorySoon();
}

void HomeController::returnFreedMemorySoon()
{
    // The pages go back to the system instead of staying with the process; a moment later, once
    // the replies and frames still under way have let go of theirs.
    QTimer::singleShot(std::chrono::milliseconds(500), this, [] { returnFreeMemory(); });
}

QString HomeController::connectionStatusName() const
{
    return QString::fromLatin1(QMetaEnum::fromType<ConnectionStatus>().valueToKey(int(m_connectionStatus)));
}

void HomeController::updateStatus(ConnectionStatus status)
{
    if (m_connectionStatus == status)
        return;
    m_connectionStatus = status;
    emit connectionStatusChanged();
}

QCoro::Task<void> HomeController::handleButtonClick()
{
    QPointer<HomeController> self(this);
    // The service state is read once, before any await, and that value is used for every check
    // below.
    const RunningState service = controllers().cc_service().serviceStatus();
    // Disconnecting is always possible: a disabled account (or one whose record never arrived)
    // must not keep the machine's traffic on the proxy.
    if (m_connectionStatus == ConnectionStatus::connected) {
        co_await m_connectionService->stopConnection();
        co_return;
    }
    // Any value of enable other than 1 blocks connecting.
    if (m_user.enable != 1) {
        m_global.handleApiError(I18n::text("home_account_disabled"));
        co_return;
    }
    if (service == RunningState::starting) {
        m_global.handleApiError(I18n::text("home_service_installing"));
        co_return;
    }
    if (service == RunningState::uninstall) {
        m_global.handleApiError(I18n::text("home_service_removing"));
        co_return;
    }
    if (m_connectionStatus == ConnectionStatus::connecting)
        co_return;

    // Tun routing needs the service to be running.
    if (m_global.routeMode() == QStringLiteral("tun") && service != RunningState::running) {
        // Only the text: the code of an earlier error stays as it was.
        m_global.setErrorMessage(I18n::text("home_tun_needs_service"));
        co_return;
    }
    updateStatus(ConnectionStatus::connecting);
    // With no node selected, the account is checked first; a non-empty string is the failure
    // reason, and the status goes back to disconnected.
    if (!m_global.selectedNode()) {
        const QString failure = co_await m_networkService->fetchAuthUser();
        if (!self)
            co_return;
        if (!failure.isEmpty()) {
            m_global.updateMsg(I18n::fill("home_node_check_failed", {{QStringLiteral("reason"), failure}}));
            updateStatus(ConnectionStatus::disconnected);
            co_return;
        }
    }
    co_await m_connectionService->startConnection();
    // Connecting wrote and parsed the core's configuration and spoke to the desktop's settings.
    if (self)
        returnFreedMemorySoon();
}

QString HomeController::imageLink(ImageType type)
{
    switch (type) {
    case ImageType::CUSTOMER:
        return QStringLiteral("assets/images/main/customer.png");
    case ImageType::PROMOTION:
        return QStringLiteral("assets/images/main/promotion.png");
    case ImageType::TUTORIAL:
        return QStringLiteral("assets/images/main/tutorial.png");
    case ImageType::RENEWAL:
        return QStringLiteral("assets/images/main/renewal.png");
    }
    // Reached only for a value outside ImageType, such as one cast from an int, and gives no path.
    return {};
}

QStringList HomeController::imageLinks() const
{
    return {imageLink(ImageType::CUSTOMER), imageLink(ImageType::PROMOTION), imageLink(ImageType::TUTORIAL),
            imageLink(ImageType::RENEWAL)};
}

QCoro::Task<void> HomeController::onImageTap(ImageType type)
{
    std::optional<QString> address;
    switch (type) {
    case ImageType::CUSTOMER:
        address = m_sysConfig.userTicket;
        break;
    case ImageType::PROMOTION:
        address = m_sysConfig.affUrl;
        break;
    case ImageType::TUTORIAL:
        address = m_sysConfig.userDownload;
        break;
    case ImageType::RENEWAL:
        address = m_sysConfig.userBuy;
        break;
    }
    // An image whose link the config lacks opens an empty address.
    browser::open(address.value_or(QString()));
    LogHelper::instance().d(imageLink(type) + QStringLiteral(" tapped as ") +
                            QString::fromLatin1(QMetaEnum::fromType<ImageType>().valueToKey(int(type))));
    co_return;
}

void HomeController::RouteNode()
{
    navigation::pushLater(Routes::home, Routes::node);
}

QString HomeController::GetUserName() const
{
    return orNull(m_localUser.email);
}

QString HomeController::GetTraffic() const
{
    return I18n::fill("home_traffic", {{QStringLiteral("traffic"), orNull(m_user.unusedTraffic)}});
}

QString HomeController::GetExpiredAt() const
{
    return I18n::fill("home_expiry", {{QStringLiteral("date"), orNull(m_user.expiredAt)}});
}

QString HomeController::GetNode() const
{
    const auto &selected = m_global.selectedNode();
    if (!selected || !selected->name)
        return I18n::text("home_no_node");
    return *selected->name;
}

QString HomeController::getHttp() const
{
    return QStringLiteral("http 127.0.0.1:") + QString::number(controllers().config().clashCoreMixedPort());
}

QString HomeController::getSocket() const
{
    return QStringLiteral("sock 127.0.0.1:") + QString::number(controllers().config().clashCoreMixedPort());
}

int HomeController::modeIndex() const
{
    // indexOf gives -1 for a mode that is not listed, which becomes 0, the first segment.
    return std::max<int>(0, int(m_global.modes().indexOf(m_global.proxyMode())));
}

void HomeController::connectButton()
{
    startDetached(handleButtonClick(), QStringLiteral("HomeController.handleButtonClick"));
}

void HomeController::refreshUser()
{
    // The opening load fetches the user itself, so a refresh during it is skipped.
    if (m_isLoading)
        return;
    startDetached(refreshUserTask(), QStringLiteral("HomeController refresh user"));
}

QCoro::Task<void> HomeController::refreshUserTask()
{
    QPointer<HomeController> self(this);
    std::optional<User> user = co_await m_networkService->fetchUserinfo();
    if (!self || !user)
        co_return;
    m_user = std::move(*user);
    emit accountChanged();
}

void HomeController::tapImage(int type)
{
    // QML passes a plain int; for example 4 or -1 is ignored before the cast.
    if (type < int(ImageType::CUSTOMER) || type > int(ImageType::RENEWAL))
        return;
    startDetached(onImageTap(ImageType(type)), QStringLiteral("HomeController.onImageTap"));
}

void HomeController::openConnections()
{
    navigation::pushLater(Routes::home, Routes::connect);
}

void HomeController::refreshNodes()
{
    startDetached(m_networkService->fetchNode(), QStringLiteral("NetworkService.fetchNode"));
}

void HomeController::logout()
{
    startDetached(m_networkService->outlogin(), QStringLiteral("NetworkService.outlogin"));
}

void HomeController::selectMode(int index)
{
    const QStringList modes = m_global.modes();
    if (index < 0 || index >= modes.size())
        return;
    // Also for the segment already selected: the mode is sent to the core again.
    m_global.requestMode(modes.at(index));
}

void HomeController::scheduleErrorDialog()
{
    // The flag merges several error changes in one turn of the event loop into a single
    // presentError.
    if (m_errorScheduled || m_global.errorMessage().isEmpty())
        return;
    m_errorScheduled = true;
    QTimer::singleShot(0, this, &HomeController::presentError);
}

void HomeController::presentError()
{
    m_errorScheduled = false;
    const QString text = m_global.errorMessage();
    // The error may have been cleared before the timer fired.
    if (text.isEmpty())
        return;
    // Clearing before the dialog opens lets an error set while the dialog is open schedule its own
    // dialog.
    m_global.setErrorMessage(QString());
    startDetached(errorDialog(text), QStringLiteral("HomeController error dialog"));
}

QCoro::Task<void> HomeController::errorDialog(QString text)
{
    QPointer<HomeController> self(this);
    const std::optional<bool> answer =
        co_await controllers().dialog().showNormalDialog(I18n::text("dialog_cancel"), text,
                                                         I18n::text("dialog_confirm"));
    if (!self)
        co_return;
    // The code as it stands when the dialog is answered: 445 is the account's "buy a plan" error.
    if (answer == true && m_global.errorCode() == 445)
        browser::open(m_sysConfig.userBuy.value_or(QString()));
}

void HomeController::setIsLoading(bool loading)
{
    // The signal is only emitted on an actual change.
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    emit isLoadingChanged();
}

}  // namespace vorta

#include "ui/application.h"

#include <sys/un.h>
#include <unistd.h>
#include <QApplication>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QStandardPaths>
#include <QStyleFactory>
#include <QSvgRenderer>
#include <QUrl>
#include <algorithm>
#include <cstdlib>

#include "platform/folders.h"
#include "product_icon_svg.h"

namespace ui {

namespace {

// Password boxes show '*', whatever the platform style would use.
class WizardStyle : public QProxyStyle {
public:
    WizardStyle() : QProxyStyle(QStyleFactory::create("Fusion")) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* ret) const override {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        if (hint == SH_LineEdit_PasswordMaskDelay)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }
};

// The user's private runtime folder, never a shared temporary one, so no
// other user can hold the lock or the socket.
QString RuntimeFolder() {
    auto r = platform::FolderPath(platform::Folder::Runtime, platform::CreateFolder::IfMissing);
    return r ? QString::fromStdString(r->string()) : QString();
}

// The product icon, drawn from its SVG source at the sizes desktops ask for,
// so it stays sharp at any scale without an image plug-in.
QIcon ProductIcon() {
    QSvgRenderer svg(
        QByteArray(reinterpret_cast<const char*>(kProductIconSvg), sizeof kProductIconSvg));
    QIcon icon;
    if (!svg.isValid())
        return icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        svg.render(&painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace

struct Application::Impl {
    QApplication app;
    Impl(int& argc, char** argv) : app(argc, argv) {}
};

Application::Application(int& argc, char** argv) : impl_(std::make_unique<Impl>(argc, argv)) {
    QApplication::setStyle(new WizardStyle);
    ApplyLightPalette();
    QApplication::setWindowIcon(ProductIcon());
}

void Application::SetDesktopIdentity(const std::string& desktopId) {
    QGuiApplication::setDesktopFileName(QString::fromStdString(desktopId));
}

std::vector<int> Application::WindowIconSizes() {
    std::vector<int> sizes;
    for (const QSize& s : QApplication::windowIcon().availableSizes())
        sizes.push_back(s.width());
    return sizes;
}

Application::~Application() = default;

std::string Application::ApplicationName() {
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName().toStdString();
}

void Application::ProcessEvents(int ms) {
    QElapsedTimer t;
    t.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    } while (t.elapsed() < ms);
}

int Application::Run() {
    return QCoreApplication::exec();
}

void Application::Quit(int code) {
    QCoreApplication::exit(code);
}

void ApplyLightPalette() {
    QPalette p;
    const QColor window(0xC8, 0xC8, 0xC8), text(0x10, 0x10, 0x10), base(0xFF, 0xFF, 0xFF);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, QColor(0xF0, 0xF0, 0xF0));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(0xE8, 0xE8, 0xE8));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Highlight, QColor(0x2A, 0x64, 0xB4));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, QColor(0xFF, 0xFF, 0xE0));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor(0x70, 0x70, 0x70));
    p.setColor(QPalette::Light, Qt::white);
    p.setColor(QPalette::Midlight, QColor(0xE0, 0xE0, 0xE0));
    p.setColor(QPalette::Mid, QColor(0xA0, 0xA0, 0xA0));
    p.setColor(QPalette::Dark, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::Shadow, QColor(0x40, 0x40, 0x40));
    const QColor grey(0x78, 0x78, 0x78);
    p.setColor(QPalette::Disabled, QPalette::WindowText, grey);
    p.setColor(QPalette::Disabled, QPalette::Text, grey);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, grey);
    p.setColor(QPalette::Disabled, QPalette::Base, QColor(0xE4, 0xE4, 0xE4));
    QApplication::setPalette(p);
}

struct SingleInstance::Impl {
    QString name;
    std::unique_ptr<QLockFile> lock;
    std::unique_ptr<QLocalServer> server;
    std::function<void(const std::string&, const std::string&)> handler;
    std::function<void(const std::string&, const std::string&)> requestHandler;
    QString SocketPath() const;
};

// A socket's path must fit sockaddr_un, and a deep runtime folder (a build tree,
// a long home) makes "<folder>/<name>.sock" too long to listen on. Such a path is
// replaced by a hashed name, in the same folder when that fits, else in a private
// folder under /tmp; every instance works the same name out, so they still meet.
QString SingleInstance::Impl::SocketPath() const {
    const QString folder = RuntimeFolder();
    const QString plain = folder + "/" + name + ".sock";
    // The server wants room for a leading and a trailing NUL, and with access
    // options it binds first at "<folder>/.XXXXXX/s" and renames into place.
    const auto fits = [&folder](const QString& path) {
        const auto longest =
            std::max(QFile::encodeName(path).size(), QFile::encodeName(folder).size() + 10);
        return std::size_t(longest) + 2 <= sizeof(sockaddr_un::sun_path);
    };
    if (fits(plain))
        return plain;
    const QString hashed = "lw-" +
                           QString::fromLatin1(QCryptographicHash::hash(QFile::encodeName(plain),
                                                                        QCryptographicHash::Sha256)
                                                   .toHex()
                                                   .left(20)) +
                           ".sock";
    if (fits(folder + "/" + hashed))
        return folder + "/" + hashed;
    auto tmp = platform::EnsurePrivateFolder("/tmp/zorvel-sockets-" + std::to_string(getuid()));
    return tmp ? QString::fromStdString(tmp->string()) + "/" + hashed : plain;
}

SingleInstance::SingleInstance(std::string name) : impl_(std::make_unique<Impl>()) {
    impl_->name = QString::fromStdString(name);
}

SingleInstance::~SingleInstance() {
    Release();
}

namespace {

// A desktop's activation token as a raise request may carry it: printable
// ASCII without blanks, bounded. Anything else is dropped, not passed on.
QByteArray CheckedToken(const QByteArray& token) {
    if (token.isEmpty() || token.size() > 255)
        return {};
    for (char c : token) {
        if (c < 0x21 || c > 0x7E)
            return {};
    }
    return token;
}

// The token the launcher gave this start (Wayland's, else X11's startup id).
QByteArray OwnActivationToken() {
    QByteArray t = CheckedToken(qgetenv("XDG_ACTIVATION_TOKEN"));
    return t.isEmpty() ? CheckedToken(qgetenv("DESKTOP_STARTUP_ID")) : t;
}

}  // namespace

bool SingleInstance::Acquire(const std::string& raiseTitle) {
    return Acquire("raise", raiseTitle);
}

bool SingleInstance::Acquire(const std::string& command, const std::string& argument) {
    const QString folder = RuntimeFolder();
    if (folder.isEmpty())
        return true;  // no private folder: run without the guard
    impl_->lock = std::make_unique<QLockFile>(folder + "/" + impl_->name + ".lock");
    impl_->lock->setStaleLockTime(0);  // a lock of a dead process is taken over
    if (!impl_->lock->tryLock(0)) {
        impl_->lock.reset();
        QLocalSocket s;
        s.connectToServer(impl_->SocketPath());
        if (s.waitForConnected(1000)) {
            QByteArray request = QByteArray::fromStdString(command) + "\n" +
                                 QByteArray::fromStdString(argument) + "\n";
            // The launcher's activation token lets the running window come up
            // where the window manager refuses activation without one.
            if (command == "raise")
                request += OwnActivationToken() + "\n";
            s.write(request);
            s.waitForBytesWritten(1000);
            s.disconnectFromServer();
        }
        return false;
    }
    impl_->server = std::make_unique<QLocalServer>();
    impl_->server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString socketPath = impl_->SocketPath();
    QLocalServer::removeServer(socketPath);
    // Without the channel later starts cannot reach this one: say so, but run.
    if (!impl_->server->listen(socketPath))
        qWarning("single instance: cannot listen on %s: %s", qPrintable(socketPath),
                 qPrintable(impl_->server->errorString()));
    QObject::connect(
        impl_->server.get(), &QLocalServer::newConnection, impl_->server.get(), [this] {
            while (QLocalSocket* c = impl_->server->nextPendingConnection()) {
                auto handle = [this, c] {
                    if (c->property("lw_handled").toBool())
                        return;
                    // A bounded request: a command line, an argument line and, for
                    // a raise, a token line; handled once whole or once the peer left.
                    const QByteArray seen = c->peek(8192);
                    const int need = seen.startsWith("raise\n") ? 3 : 2;
                    if (seen.count('\n') < need && seen.size() < 8192 &&
                        c->state() == QLocalSocket::ConnectedState)
                        return;
                    c->setProperty("lw_handled", true);
                    const QByteArray cmd = c->readLine(64).trimmed();
                    const QByteArray title = c->readLine(4096).trimmed();
                    if (cmd == "raise") {
                        const QByteArray token = CheckedToken(c->readLine(257).trimmed());
                        if (impl_->handler)
                            impl_->handler(title.toStdString(), token.toStdString());
                    }
                    if (impl_->requestHandler)
                        impl_->requestHandler(cmd.toStdString(), title.toStdString());
                    c->disconnectFromServer();
                };
                QObject::connect(c, &QLocalSocket::readyRead, c, handle);
                QObject::connect(c, &QLocalSocket::disconnected, c, handle);
                QObject::connect(c, &QLocalSocket::disconnected, c, &QObject::deleteLater);
            }
        });
    return true;
}

void SingleInstance::OnRaiseRequest(
    std::function<void(const std::string& title, const std::string& token)> handler) {
    impl_->handler = std::move(handler);
}

void SingleInstance::OnRequest(
    std::function<void(const std::string&, const std::string&)> handler) {
    impl_->requestHandler = std::move(handler);
}

void SingleInstance::Release() {
    if (impl_->server) {
        impl_->server->close();
        impl_->server.reset();
    }
    if (impl_->lock) {
        impl_->lock->unlock();
        impl_->lock.reset();
    }
}

bool OpenUrl(const std::string& url) {
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
}

bool OpenLocalFile(const std::string& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

}  // namespace ui

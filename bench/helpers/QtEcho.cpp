// The floor of any program on Qt's event loop: an echo of lines woken as the receiver is (Qt's own
// dispatcher rather than GLib's, a socket notifier, a read and a write without waiting), doing
// nothing else. Its argument is a listening descriptor; it serves one connection and ends with it.
#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdlib>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    const int fd = ::accept(std::atoi(argv[1]), nullptr, nullptr);
    if (fd < 0)
        return 1;
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    QSocketNotifier reader(fd, QSocketNotifier::Read);
    QObject::connect(&reader, &QSocketNotifier::activated, &app, [fd] {
        char chunk[1 << 16];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        if (n <= 0) {
            QCoreApplication::exit(0);
            return;
        }
        for (ssize_t at = 0; at < n;) {
            const ssize_t w = ::send(fd, chunk + at, static_cast<std::size_t>(n - at), MSG_NOSIGNAL);
            if (w <= 0) {
                QCoreApplication::exit(0);
                return;
            }
            at += w;
        }
    });
    return app.exec();
}

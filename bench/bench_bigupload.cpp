// The window's responsiveness while a big upload is shown, printed and never asserted: the
// longest gap between ticks of a 10 ms timer on the window's thread while a controller pushes
// one 32 MiB line to the push server over loopback and the HTTP server tab shows it. Beside
// it, what laying out a whole 64 KiB line in a text edit costs the same thread.
#include "net/sockets.h"
#include "shell/hlavna.h"

#include "bench_support.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTabWidget>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

using namespace divezor;

namespace {

template <typename T>
T *Find(const QObject *root, const char *name)
{
    return root->findChild<T *>(QString::fromLatin1(name));
}

// One line of letters, no line end: the worst case for a text edit's layout.
std::string OneLine(std::size_t size)
{
    std::string line(size, 'x');
    for (std::size_t i = 0; i < size; i += 7)
        line[i] = static_cast<char>('a' + i % 26);
    return line;
}

// A text edit given the whole line at once, as LastdataMO was: the time until it has painted.
long long WholeLayoutMs(std::size_t size)
{
    QPlainTextEdit edit;
    edit.resize(302, 267);
    edit.show();
    Wait([] { return false; }, 100);
    const QString text = QString::fromLatin1(OneLine(size));
    QElapsedTimer took;
    took.start();
    edit.setPlainText(text);
    edit.repaint();
    QCoreApplication::processEvents();
    return took.elapsed();
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Each figure as soon as it is known.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    TORVENAF window;
    window.setAskFunction([](QMessageBox::Icon, const QString &, const QString &,
                             QMessageBox::StandardButtons) { return QMessageBox::Yes; });
    window.setSerialPortLister([] { return QStringList(); });
    int port = 0;
    {
        net::TcpListener tcp;
        net::UdpSocket udp;
        if (tcp.Listen("127.0.0.1", 0) || udp.Bind("127.0.0.1", 0))
            return 2;
        port = tcp.LocalAddress().port;
        Find<QSpinBox>(&window, "httpporte")->setValue(port);
        Find<QSpinBox>(&window, "trapporte")->setValue(udp.LocalAddress().port);
    }
    window.show();
    Find<QTabWidget>(&window, "StrankyT")->setCurrentWidget(Find<QWidget>(&window, "HttpTAB"));
    auto *last = Find<QPlainTextEdit>(&window, "LastdataMO");
    Wait([] { return false; }, 500);

    // 32 MiB in all, headers included: the push server's limit for one connection.
    std::string request = "POST /push HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: ";
    const std::size_t total = 32u << 20;
    const std::size_t body = total - request.size() - 8 - 4;
    request += std::to_string(body) + "\r\n\r\n";
    request += OneLine(total - request.size());

    std::atomic<bool> answered{false};
    TickGaps gaps;
    QElapsedTimer took;
    took.start();
    std::thread controller([&] {
        net::TcpSocket socket;
        std::string reply;
        if (!socket.Connect("127.0.0.1", std::to_string(port)) && !socket.Send(request))
            for (int step = 0; step < 600; ++step) {
                const std::error_code error =
                    net::ReceivePacket(socket, std::chrono::milliseconds(100), reply);
                if (error && error != std::errc::timed_out)
                    break;
            }
        answered = !reply.empty();
    });
    const bool shown = Wait([&] { return last->toPlainText().contains("bytes in all"); }, 120000);
    const long long shownMs = took.elapsed();
    // A little longer: the memo's paint and the table's row come after the text.
    Wait([] { return false; }, 300);
    const long long gap = gaps.LongestMs();
    controller.join();
    window.close();
    // Laying out a whole line grows faster than its length: 64 KiB keeps the anchor short.
    const long long wholeMs = WholeLayoutMs(64u << 10);
    std::printf("64 KiB line laid out whole in a text edit: %lld ms\n", wholeMs);
    std::printf("32 MiB single-line upload: answered %s shown %s after %lld ms, "
                "longest_tick_gap_ms %lld\n",
                answered ? "yes" : "no", shown ? "yes" : "no", shownMs, gap);
    PrintRow("longest 10 ms timer gap while a 32 MiB single-line upload is shown",
             std::to_string(gap) + " ms",
             "64 KiB line laid out whole: " + std::to_string(wholeMs) + " ms",
             Fixed(static_cast<double>(gap) / static_cast<double>(std::max(wholeMs, 1LL)), 3),
             "< 50 ms");
    return shown && answered ? 0 : 1;
}

// One Modbus TCP exchange through the window's send button, against a server on loopback.
// Prints figures and asserts nothing:
//   bench_modbus <port> <runs>   the median, the fastest and the slowest exchange, beside the
//                                floor that the exchange's own waits set
#include "shell/hlavna.h"

#include "bench_support.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

// Times a Modbus TCP read by clicking the window's own send button, so each figure covers the
// whole path through the window. The controls are set once, then each run clicks, stores how long
// the click lasted and checks the end of the log. The sorted times give the printed figures.
int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_modbus <port> <runs>\n");
        return 2;
    }
    const int port = std::stoi(argv[1]);
    // At least one run, so that the median, front and back below have an element to read: 0
    // becomes 1, 5000 becomes 1000.
    const int runs = std::clamp(std::stoi(argv[2]), 1, 1000);
    QApplication app(argc, argv);
    TORVENAF window;
    window.setAskFunction([](auto...) { return QMessageBox::Yes; });
    window.findChild<QAction *>("MobTcpMN")->trigger();
    window.findChild<QLineEdit *>("adre")->setText("127.0.0.1");
    window.findChild<QSpinBox *>("prte")->setValue(port);
    window.findChild<QSpinBox *>("regSPE")->setValue(0);
    window.findChild<QSpinBox *>("dataSPE")->setValue(2);
    auto *send = window.findChild<QPushButton *>("ModBtn");
    auto *log = window.findChild<QPlainTextEdit *>("ModMO");

    std::vector<double> ms;
    int failed = 0;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        send->click();
        // Taken before the log is read, so that the check adds nothing to the time. A failed run's
        // time still counts in the figures.
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
        // Only the log's end is compared, as earlier runs may have left text above it; the server
        // must supply 10 and -10.
        if (!log->toPlainText().endsWith("Recv < { 10 -10 }"))
            ++failed;
    }
    std::sort(ms.begin(), ms.end());
    // With an even count this is the upper middle value: of 4 runs, index 2, the third fastest.
    std::printf("Modbus TCP exchange through ModBtnClick: median %.1f ms, fastest %.1f ms, slowest "
                "%.1f ms over %d runs (%d without the expected values)\n",
                ms[ms.size() / 2], ms.front(), ms.back(), runs, failed);
    std::printf("floor set by the exchange's waits: 150.0 ms (50 ms pause after sending, 100 ms of "
                "final silence)\n");
    // The ratio is to the 150 ms floor: a median of 165 ms gives 1.10.
    PrintRow("one Modbus TCP read through the send button (median)",
             Fixed(ms[ms.size() / 2], 1) + " ms", "designed waits 150 ms",
             Fixed(ms[ms.size() / 2] / 150.0, 2), "-");
    return 0;
}

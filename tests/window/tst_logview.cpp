// The compact log view on its own, offscreen.
#include "shell/logview.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QImage>
#include <QMenu>
#include <QTimer>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

// Checks LogView in two ways: its text and line count against a QPlainTextEdit fed the same steps,
// and its behaviour under key, mouse, wheel-free scrolling and context-menu events. Each test
// builds its own view, so only the clipboard outlives a test. Where pixels matter, the view is
// resized, shown and waited for first, and click positions then come from its own font metrics, so
// the tests don't depend on one font size.
class LogViewTest : public QObject {
    Q_OBJECT
private slots:
    void keepsLinesAsATextEditWould_data()
    {
        // Steps: "+text" appends, "=text" replaces, "0" clears. A text edit is the oracle.
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("empty") << QStringList{};
        QTest::newRow("appends") << QStringList{"+first", "+second\nthird", "+", "+last"};
        QTest::newRow("not UTF-8 on screen") << QStringList{
            "+" + QString::fromUtf8("\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xE2\x84\x96 5")};
        QTest::newRow("an empty line first") << QStringList{"+", "+after"};
        QTest::newRow("empty replacement, then lines") << QStringList{"+a", "=", "+b\nc"};
        QTest::newRow("replacement, then lines") << QStringList{"=one\ntwo", "+three"};
        QTest::newRow("line breaks at the ends") << QStringList{"+\nmiddle\n", "+\n"};
        QTest::newRow("cleared") << QStringList{"+a\nb", "0", "+c"};
        // The rows with carriage returns and separators are where a view that splits its own lines
        // can drift from the edit: a CR LF pair counted as two breaks would give one line too
        // many.
        QTest::newRow("CR LF") << QStringList{"+a\r\nb", "+\r\n", "=c\r\nd\r\n"};
        // The last step puts a lone CR right before a CR LF pair, so pairing the wrong two
        // characters changes the line count.
        QTest::newRow("lone CR") << QStringList{"+a\rb", "+\r", "+c\r\r\nd"};
        // QTextDocument starts a new block at this character, so the view has to break the line
        // there as well.
        QTest::newRow("paragraph separator")
            << QStringList{"+a" + QString(QChar::ParagraphSeparator) + "b"};
    }

    void keepsLinesAsATextEditWould()
    {
        QFETCH(QStringList, steps);
        LogView view;
        QPlainTextEdit edit;
        for (const QString &step : steps) {
            // The first character is the operation and the rest its text; for "0" the rest is
            // empty and unused.
            const QString text = step.mid(1);
            if (step.startsWith('+')) {
                view.appendPlainText(text);
                edit.appendPlainText(text);
            } else if (step.startsWith('=')) {
                view.setPlainText(text);
                edit.setPlainText(text);
            } else {
                view.clear();
                edit.clear();
            }
        }
        QCOMPARE(view.toPlainText(), edit.toPlainText());
        // A failed QCOMPARE leaves the function, so the loop below asks the view only for lines it
        // has. Comparing line by line also catches a wrong split that the joined text would hide.
        QCOMPARE(view.blockCount(), edit.blockCount());
        for (int line = 0; line < edit.blockCount(); ++line)
            QCOMPARE(view.lineText(line), edit.document()->findBlockByNumber(line).text());
    }

    void selectAllAndCopy()
    {
        LogView view;
        view.appendPlainText("alpha\nbeta\ngamma");
        QCOMPARE(view.selectedText(), QString());
        // QTest delivers the keys to the given widget directly, so a view that is neither shown
        // nor focused still gets them.
        QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QString("alpha\nbeta\ngamma"));
    }

    void doubleClickSelectsTheLine()
    {
        LogView view;
        view.resize(300, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.appendPlainText("alpha\nbeta\ngamma");
        const int height = view.fontMetrics().lineSpacing();
        // One and a half line heights down is the middle of the second line: with a spacing of 16
        // the click is at y 24, inside rows 16 to 31.
        QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, QPoint(10, height + height / 2));
        QCOMPARE(view.selectedText(), QString("beta"));
    }

    void tabsStopEveryEightCharacters()
    {
        // The logs line up their columns with tabs: a click at a tab stop lands on the
        // character after the tab, however short the text before it.
        LogView view;
        view.setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont)); // as the window's logs
        view.resize(400, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.appendPlainText("ab\tcd\nwxyz\t12");
        const int space = view.fontMetrics().horizontalAdvance(u' ');
        const int height = view.fontMetrics().lineSpacing();
        // With spaces 8 pixels wide the stop is at 4 + 64 = 68, where both "cd" and "12" begin
        // although "ab" and "wxyz" differ in length. This needs the fixed font set above.
        const int stop = 4 + 8 * space; // the text starts 4 pixels in
        // The extra pixel puts the press just inside "c", nearer to its left edge, so the
        // selection starts before that letter. The release is two characters past the stop, just
        // after "12".
        QTest::mousePress(view.viewport(), Qt::LeftButton, {}, QPoint(stop + 1, height / 2));
        QTest::mouseMove(view.viewport(), QPoint(stop + 2 * space + 1, height + height / 2));
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, {},
                            QPoint(stop + 2 * space + 1, height + height / 2));
        QCOMPARE(view.selectedText(), QString("cd\nwxyz\t12"));
    }

    void scrollsToTheLastOfManyLines()
    {
        LogView view;
        view.resize(300, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Narrow lines, then a wide last one: the drawn pixels tell which is at the bottom.
        for (int i = 0; i < 999; ++i)
            view.appendPlainText("x");
        const QString wide(20, 'W');
        view.appendPlainText(wide);
        view.scrollToEnd();
        const QImage image = view.viewport()->grab().toImage();
        const int spacing = QFontMetrics(view.font()).lineSpacing();
        // The top right corner lies beyond the reach of the one-letter lines, so its colour is the
        // background and a pixel of another colour counts as ink.
        const QRgb paper = image.pixel(image.width() - 1, 0);
        // The rightmost inked column within rows [top, bottom), -1 when none is inked.
        const auto rightmostInk = [&](int top, int bottom) {
            int right = -1;
            for (int y = std::max(top, 0); y < bottom; ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (image.pixel(x, y) != paper)
                        right = std::max(right, x);
            return right;
        };
        int lastInked = image.height() - 1;
        // Walks up from the bottom row until a row holds ink; -1 means a blank picture, which the
        // next check rejects.
        while (lastInked >= 0 && rightmostInk(lastInked, lastInked + 1) < 0)
            --lastInked;
        QVERIFY(lastInked >= 0);
        // No empty line's room below the last drawn line, and that line is the wide one.
        QVERIFY2(image.height() - 1 - lastInked < spacing, qPrintable(QString::number(lastInked)));
        // Two letters' width is a generous bound for a line holding one.
        const int narrow = QFontMetrics(view.font()).horizontalAdvance("xx");
        const int drawnWidth = QFontMetrics(view.font()).horizontalAdvance(wide);
        // Looks only at the lower half of the last line, so the line above can't supply the ink.
        // Half the full width is enough to tell twenty wide letters from one narrow one.
        QVERIFY2(rightmostInk(lastInked - spacing / 2, lastInked + 1) > drawnWidth / 2,
                 qPrintable(QString::number(rightmostInk(lastInked - spacing / 2, lastInked + 1))));
        // The line above it is a narrow one.
        QVERIFY(rightmostInk(lastInked - 2 * spacing + 1, lastInked - spacing) < narrow + 10);
    }

    void longLineScrollsSidewaysAndSelectsThere()
    {
        // Numbers of six characters each, so any stretch of the line tells where it is from.
        QString line;
        // Stops at 1667 numbers, or 10002 characters. Character 6000 begins the number 01000, so
        // the twelve characters selected below are "01000 01001 ".
        for (int i = 0; line.size() < 10000; ++i)
            line += QString("%1 ").arg(i, 5, 10, QChar('0'));
        LogView view;
        view.setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        view.resize(400, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.appendPlainText("short\n" + line);
        // Where Qt lays out the characters of the line, as the view draws it.
        const QFontMetrics metrics = view.fontMetrics();
        const int margin = 4; // the text starts 4 pixels in
        QScrollBar *sideways = view.horizontalScrollBar();
        // The whole line can be brought into view, its last character included.
        QVERIFY(sideways->maximum() + view.viewport()->width() >=
                metrics.horizontalAdvance(line) + 2 * margin);
        const int start = metrics.horizontalAdvance(line.left(6000));
        sideways->setValue(start);
        // A scroll bar clamps silently to its range, and a clamped value would put other
        // characters under the clicks below.
        QCOMPARE(sideways->value(), start);
        const int y = metrics.lineSpacing() * 3 / 2;
        // After scrolling by the width of the first 6000 characters, character 6000 sits right at
        // the margin, so the end is twelve characters further and one pixel in.
        const int end = margin + metrics.horizontalAdvance(line.mid(6000, 12)) + 1;
        QTest::mousePress(view.viewport(), Qt::LeftButton, {}, QPoint(margin + 1, y));
        QTest::mouseMove(view.viewport(), QPoint(end, y));
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, QPoint(end, y));
        QCOMPARE(view.selectedText(), line.mid(6000, 12));
    }

    void keysScrollTheView()
    {
        LogView view;
        view.resize(300, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        for (int i = 0; i < 100; ++i)
            view.appendPlainText(QString("line %1 ").arg(i) + QString(80, 'x'));
        QScrollBar *bar = view.verticalScrollBar();
        // Counts whole lines only, and is measured once the lines are in, since a scroll bar that
        // appears takes height from the viewport.
        const int page = view.viewport()->height() / view.fontMetrics().lineSpacing();
        struct Step {
            int key;
            Qt::KeyboardModifiers modifiers;
            int expected; // the first line shown afterwards
        };
        // Each expected value builds on the step before it. With a page of 12 lines the first line
        // shown goes 1, 13, 12, 0, 88, 0. The first step also needs appending to have left the
        // view at the top.
        const Step steps[] = {
            {Qt::Key_Down, {}, 1},           {Qt::Key_PageDown, {}, 1 + page},
            {Qt::Key_Up, {}, page},          {Qt::Key_PageUp, {}, 0},
            {Qt::Key_End, Qt::ControlModifier, 100 - page},
            {Qt::Key_Home, Qt::ControlModifier, 0},
        };
        for (const Step &step : steps) {
            QTest::keyClick(&view, Qt::Key(step.key), step.modifiers);
            QCOMPARE(bar->value(), step.expected);
        }
        QScrollBar *sideways = view.horizontalScrollBar();
        QTest::keyClick(&view, Qt::Key_Right);
        QCOMPARE(sideways->value(), sideways->singleStep());
        QTest::keyClick(&view, Qt::Key_Left);
        QCOMPARE(sideways->value(), 0);
    }

    void contextMenuCopiesTheSelection()
    {
        LogView view;
        view.resize(300, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.appendPlainText("alpha\nbeta");
        // Each time the menu opens: its items and whether Copy may be chosen, then a choice.
        QStringList seen;
        // Opens the menu and makes one choice in it. The menu is expected to run its own event
        // loop inside sendEvent, so the timer is set beforehand and fires while the menu is up;
        // the references it captures are still alive then. With no popup it returns, and the
        // comparison of `seen` fails instead of the test crashing.
        auto openMenu = [&](const QString &choose) {
            QTimer::singleShot(0, [&] {
                auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
                if (!menu)
                    return;
                QAction *chosen = nullptr;
                for (QAction *action : menu->actions()) {
                    seen << action->text() + (action->isEnabled() ? "" : " (off)");
                    if (action->text() == choose)
                        chosen = action;
                }
                // The items are read and the choice found before closing, and the choice is
                // triggered by hand because closing a menu picks nothing.
                menu->close();
                if (chosen)
                    chosen->trigger();
            });
            QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                                    view.mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(view.viewport(), &event);
        };
        openMenu("Select All");
        QCOMPARE(seen, QStringList({"&Copy (off)", "Select All"}));
        QCOMPARE(view.selectedText(), QString("alpha\nbeta"));
        seen.clear();
        // Emptied so that the text found afterwards can only come from the menu's Copy.
        QApplication::clipboard()->clear();
        openMenu("&Copy");
        QCOMPARE(seen, QStringList({"&Copy", "Select All"}));
        QCOMPARE(QApplication::clipboard()->text(), QString("alpha\nbeta"));
    }
};

QTEST_MAIN(LogViewTest)
#include "tst_logview.moc"

// The compact log view on its own, offscreen.
#include "shell/logview.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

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
        QTest::newRow("CR LF") << QStringList{"+a\r\nb", "+\r\n", "=c\r\nd\r\n"};
        QTest::newRow("lone CR") << QStringList{"+a\rb", "+\r", "+c\r\r\nd"};
        QTest::newRow("paragraph separator")
            << QStringList{"+a" + QString(QChar::ParagraphSeparator) + "b"};
    }

    void keepsLinesAsATextEditWould()
    {
        QFETCH(QStringList, steps);
        LogView view;
        QPlainTextEdit edit;
        for (const QString &step : steps) {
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
        QCOMPARE(view.blockCount(), edit.blockCount());
        for (int line = 0; line < edit.blockCount(); ++line)
            QCOMPARE(view.lineText(line), edit.document()->findBlockByNumber(line).text());
    }

    void selectAllAndCopy()
    {
        LogView view;
        view.appendPlainText("alpha\nbeta\ngamma");
        QCOMPARE(view.selectedText(), QString());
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
        const int stop = 4 + 8 * space; // the text starts 4 pixels in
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
        for (int i = 0; i < 1000; ++i)
            view.appendPlainText("line " + QString::number(i));
        view.scrollToEnd();
        const int visible = view.viewport()->height() / view.fontMetrics().lineSpacing();
        QCOMPARE(view.verticalScrollBar()->value(), 1000 - visible);
    }
};

QTEST_MAIN(LogViewTest)
#include "tst_logview.moc"

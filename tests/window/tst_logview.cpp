// The compact log view on its own, offscreen.
#include "shell/logview.h"

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QTest>

class LogViewTest : public QObject {
    Q_OBJECT
private slots:
    void keepsLinesAsATextEditWould()
    {
        LogView view;
        QCOMPARE(view.blockCount(), 1);
        QCOMPARE(view.toPlainText(), QString());
        view.appendPlainText("first");
        view.appendPlainText("second\nthird");
        view.appendPlainText("");
        view.appendPlainText(QString::fromUtf8("\xC3\xA9t\xC3\xA9 \xE2\x82\xAC"));
        QCOMPARE(view.blockCount(), 5);
        QCOMPARE(view.toPlainText(), QString::fromUtf8("first\nsecond\nthird\n\n\xC3\xA9t\xC3\xA9 \xE2\x82\xAC"));
        view.setPlainText("one\ntwo");
        QCOMPARE(view.toPlainText(), QString("one\ntwo"));
        view.clear();
        QCOMPARE(view.blockCount(), 1);
        QCOMPARE(view.toPlainText(), QString());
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

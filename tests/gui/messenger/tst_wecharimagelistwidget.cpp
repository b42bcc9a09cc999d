#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QListWidgetItem>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "gui/messenger/wecharimagelistwidget.h"
#include "gui/messenger/wechatimage.h"
#include "testenv.h"

class TestWeCharImageListWidget : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void avatarKeepsItsAspect_data();
    void avatarKeepsItsAspect();
    void longNamesAreElided();
    void dotSitsOnTheAvatarsTopRightCorner();
    void hideHintFirstCreatesTheDotHidden();
    void closeButtonEmitsSigClose();

    void addItemMakesTheRowCurrent();
    void setCurrentOutsideTheRowsChangesNothing_data();
    void setCurrentOutsideTheRowsChangesNothing();
    void findsEntriesByInstance();
    void clickPaintsBeforeTheSignal();
    void removeRowDeletesTheEntry();
    void addButtonAsksForTheLogin();

private:
    // Adds an entry the way the main window does and returns it.
    WeChatImage* addEntry(quint32 pid);

    QTemporaryDir m_dir;
    WeCharImageListWidget* m_column = nullptr;
};

void TestWeCharImageListWidget::init()
{
    m_column = new WeCharImageListWidget();
    m_column->resize(120, 600);
    m_column->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_column));
}

void TestWeCharImageListWidget::cleanup()
{
    delete m_column;
    m_column = nullptr;
}

WeChatImage* TestWeCharImageListWidget::addEntry(quint32 pid)
{
    auto* item = new QListWidgetItem();
    item->setSizeHint(QSize(100, 100));
    item->setFlags(Qt::NoItemFlags);
    auto* entry = new WeChatImage();
    entry->pid = pid;
    entry->item = item;
    if (QListWidgetItem* current = m_column->itemAt(m_column->currentRow()))
        current->setBackground(WeCharImageListWidget::normalColor());
    m_column->addItem(item, entry);
    m_column->select(item);
    entry->resize(m_column->findChild<QListWidget*>()->width(), 100);
    return entry;
}

void TestWeCharImageListWidget::avatarKeepsItsAspect_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("shown");

    QTest::newRow("wide") << QSize(100, 50) << QSize(42, 21);
    QTest::newRow("tall") << QSize(30, 60) << QSize(21, 42);
    QTest::newRow("small is scaled up") << QSize(21, 21) << QSize(42, 42);
    QTest::newRow("missing file") << QSize() << QSize(0, 0);
}

void TestWeCharImageListWidget::avatarKeepsItsAspect()
{
    QFETCH(QSize, picture);
    QFETCH(QSize, shown);
    const QString file = m_dir.filePath(QStringLiteral("avatar.png"));
    QFile::remove(file);
    if (picture.isValid()) {
        QImage image(picture, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QVERIFY(image.save(file));
    }
    WeChatImage entry;
    auto* avatar = entry.findChild<QLabel*>(QStringLiteral("label_image_avatar"));
    QVERIFY(avatar);
    QCOMPARE(avatar->size(), QSize(42, 42));
    entry.setAvatar(file);
    QCOMPARE(avatar->pixmap(Qt::ReturnByValue).size(), shown);
}

void TestWeCharImageListWidget::longNamesAreElided()
{
    WeChatImage* entry = addEntry(1);
    auto* label = entry->findChild<QLabel*>(QStringLiteral("label_user_name"));
    QTRY_VERIFY(label->width() > 0);

    entry->setUserName(QStringLiteral("小明"));
    QCOMPARE(label->text(), QStringLiteral("小明"));

    const QString longName = QStringLiteral("一个非常非常非常非常非常长的微信名字 with more");
    entry->setUserName(longName);
    QVERIFY(label->text() != longName);
    QVERIFY(label->text().endsWith(QChar(0x2026)));
    QVERIFY(QFontMetrics(label->font()).horizontalAdvance(label->text()) <= label->width());

    // Named before the list gives it its width (as a new entry is), the name fits the width
    // it ends up with.
    QWidget holder;
    holder.resize(300, 200);
    auto* fresh = new WeChatImage(&holder);
    fresh->setUserName(longName);
    fresh->resize(120, 100);
    holder.show();
    QVERIFY(QTest::qWaitForWindowExposed(&holder));
    auto* freshLabel = fresh->findChild<QLabel*>(QStringLiteral("label_user_name"));
    QCOMPARE(freshLabel->width(), 120);
    QVERIFY(freshLabel->text().endsWith(QChar(0x2026)));
    QVERIFY(QFontMetrics(freshLabel->font()).horizontalAdvance(freshLabel->text()) <= 120);
    fresh->setUserName(QStringLiteral("小明"));
    QCOMPARE(freshLabel->text(), QStringLiteral("小明"));
}

void TestWeCharImageListWidget::dotSitsOnTheAvatarsTopRightCorner()
{
    WeChatImage* entry = addEntry(1);
    QVERIFY(QTest::qWaitForWindowExposed(entry));
    entry->showHint();
    auto* dot = entry->findChild<QLabel*>(QStringLiteral("label_msgHint"));
    auto* avatar = entry->findChild<QLabel*>(QStringLiteral("label_image_avatar"));
    QVERIFY(dot && avatar);
    QVERIFY(dot->isVisible());
    QVERIFY(entry->hintShown());
    QCOMPARE(dot->size(), QSize(10, 10));
    const QPoint corner = avatar->mapTo(entry, QPoint(avatar->width(), 0));
    QCOMPARE(dot->geometry().topLeft() + QPoint(5, 5), corner);

    // The dot follows the avatar when the entry changes width.
    entry->resize(entry->width() + 40, 100);
    QCOMPARE(dot->geometry().topLeft() + QPoint(5, 5),
             avatar->mapTo(entry, QPoint(avatar->width(), 0)));

    entry->hideHint();
    QVERIFY(!dot->isVisible());
    QVERIFY(!entry->hintShown());
    // The dot is created once.
    entry->showHint();
    QCOMPARE(entry->findChildren<QLabel*>(QStringLiteral("label_msgHint")).size(), 1);
}

void TestWeCharImageListWidget::hideHintFirstCreatesTheDotHidden()
{
    WeChatImage* entry = addEntry(1);
    QVERIFY(!entry->findChild<QLabel*>(QStringLiteral("label_msgHint")));
    entry->hideHint();
    auto* dot = entry->findChild<QLabel*>(QStringLiteral("label_msgHint"));
    QVERIFY(dot);
    QVERIFY(dot->isHidden());
    // The entry's own sheet styles the new dot: a red circle.
    QVERIFY(entry->styleSheet().contains(QStringLiteral("label_msgHint")));
    QCOMPARE(dot->size(), QSize(10, 10));
}

void TestWeCharImageListWidget::closeButtonEmitsSigClose()
{
    WeChatImage* entry = addEntry(1);
    QSignalSpy closed(entry, &WeChatImage::sigClose);
    auto* button = entry->findChild<QPushButton*>(QStringLiteral("pushButton_wechatimage_close"));
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(closed.count(), 1);
}

void TestWeCharImageListWidget::addItemMakesTheRowCurrent()
{
    QCOMPARE(m_column->currentRow(), -1);
    QCOMPARE(m_column->currentInstance(), quint32(0));
    addEntry(11);
    addEntry(22);
    QCOMPARE(m_column->count(), 2);
    QCOMPARE(m_column->currentRow(), 1);
    QCOMPARE(m_column->currentInstance(), quint32(22));
    QCOMPARE(m_column->itemAt(0)->background().color(), WeCharImageListWidget::normalColor());
    QCOMPARE(m_column->itemAt(1)->background().color(), WeCharImageListWidget::currentColor());
    QCOMPARE(m_column->widgetAt(1)->pid, quint32(22));
    QVERIFY(!m_column->widgetAt(2));
    QVERIFY(!m_column->itemAt(-1));

    m_column->setCurrent(0);
    QCOMPARE(m_column->currentRow(), 0);
    QCOMPARE(m_column->itemAt(0)->background().color(), WeCharImageListWidget::currentColor());
}

void TestWeCharImageListWidget::setCurrentOutsideTheRowsChangesNothing_data()
{
    QTest::addColumn<int>("row");
    QTest::newRow("-1") << -1;
    QTest::newRow("count") << 3;
}

void TestWeCharImageListWidget::setCurrentOutsideTheRowsChangesNothing()
{
    QFETCH(int, row);
    addEntry(1);
    addEntry(2);
    addEntry(3);
    m_column->setCurrent(1);
    for (int i = 0; i < 3; ++i)
        m_column->itemAt(i)->setBackground(WeCharImageListWidget::normalColor());

    m_column->setCurrent(row);
    QCOMPARE(m_column->currentRow(), 1);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(m_column->itemAt(i)->background().color(), WeCharImageListWidget::normalColor());
    }
}

void TestWeCharImageListWidget::findsEntriesByInstance()
{
    addEntry(100);
    addEntry(200);
    addEntry(100);
    QCOMPARE(m_column->indexOfInstance(200), 1);
    QCOMPARE(m_column->indexOfInstance(100), 0);
    QCOMPARE(m_column->indexOfInstance(300), -1);
    m_column->clear();
    QCOMPARE(m_column->count(), 0);
    QCOMPARE(m_column->indexOfInstance(100), -1);
    QCOMPARE(m_column->currentRow(), -1);
}

void TestWeCharImageListWidget::clickPaintsBeforeTheSignal()
{
    addEntry(1);
    WeChatImage* second = addEntry(2);
    addEntry(3);
    QVERIFY(QTest::qWaitForWindowExposed(second));
    QColor atSignal;
    int rowAtSignal = -1;
    connect(m_column, &WeCharImageListWidget::sigItemClicked, this, [&]() {
        atSignal = m_column->itemAt(1)->background().color();
        rowAtSignal = m_column->currentRow();
    });
    QSignalSpy clicked(m_column, &WeCharImageListWidget::sigItemClicked);

    // A click on the entry's avatar reaches the list through the item widget.
    auto* avatar = second->findChild<QLabel*>(QStringLiteral("label_image_avatar"));
    QTest::mouseClick(avatar, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(atSignal, WeCharImageListWidget::currentColor());
    QCOMPARE(rowAtSignal, 1);
    QCOMPARE(m_column->currentInstance(), quint32(2));
}

void TestWeCharImageListWidget::removeRowDeletesTheEntry()
{
    addEntry(1);
    QPointer<WeChatImage> second = addEntry(2);
    addEntry(3);
    m_column->removeRow(1);
    QCOMPARE(m_column->count(), 2);
    QCOMPARE(m_column->indexOfInstance(2), -1);
    QCOMPARE(m_column->indexOfInstance(3), 1);
    QTRY_VERIFY(second.isNull());
    m_column->removeRow(5); // no such row: nothing
    QCOMPARE(m_column->count(), 2);
}

void TestWeCharImageListWidget::addButtonAsksForTheLogin()
{
    QSignalSpy login(m_column, &WeCharImageListWidget::sigShowLogin);
    auto* add = m_column->findChild<QPushButton*>(QStringLiteral("pushButton_add"));
    QVERIFY(add);
    QCOMPARE(add->text(), QStringLiteral("添加微信"));
    QCOMPARE(add->size(), QSize(78, 28));
    QCOMPARE(add->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(add, Qt::LeftButton);
    QCOMPARE(login.count(), 1);
}

POLYVANE_TEST_MAIN(TestWeCharImageListWidget)
#include "tst_wecharimagelistwidget.moc"

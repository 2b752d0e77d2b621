// SPDX-License-Identifier: MIT
// The toolkit layer's two rules (Change on write, Value writes run nothing), its mouse
// routing, and how its fields take pastes, clicks and keys, on real widgets.

#include "runtime/application.h"
#include "runtime/controls.h"
#include "runtime/window.h"
#include "tests/sheet.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocumentFragment>
#include <QToolTip>
#include <memory>

using namespace runtime;

// Each slot builds its own widgets, so nothing is carried over in members. A slot ending in _data
// fills the table for the slot of the same name, which then runs once per row. Focus, clipboard
// and tooltip belong to the whole application, so tests that use them set them up first.
class TestForms : public QObject
{
    Q_OBJECT

private slots:
    void changeRunsInsideTheWrite();
    void unchangedTextRunsNoChange_data();
    void unchangedTextRunsNoChange();
    void typingRunsChangePerKeystroke();
    void nestedWriteIntoTheSameFieldComesToRest();
    void writtenTextShowsFromItsStart_data();
    void writtenTextShowsFromItsStart();
    void leftFieldShowsItsTextFromTheStart_data();
    void leftFieldShowsItsTextFromTheStart();
    void cutTextShowsAMarkAtTheCutEdge_data();
    void cutTextShowsAMarkAtTheCutEdge();
    void cutTextIsTheTooltipAndDescription_data();
    void cutTextIsTheTooltipAndDescription();
    void pastedBlockFillsTheFollowingCells_data();
    void pastedBlockFillsTheFollowingCells();
    void everyPasteSplitsCells_data();
    void everyPasteSplitsCells();
    void noFieldHoldsATabOrLineBreak_data();
    void noFieldHoldsATabOrLineBreak();
    void fieldsHoldAtMostMaxTextLength();
    void clickIntoAFieldSelectsItsText();
    void enterMovesThroughTheTabOrder_data();
    void enterMovesThroughTheTabOrder();
    void enterPressesACommandButton();
    void undoWithNothingToUndoReachesTheWindow_data();
    void undoWithNothingToUndoReachesTheWindow();
    void noEditingCommandIsATypedCharacter();
    void typedCharacterIsKeptFromShortcuts_data();
    void typedCharacterIsKeptFromShortcuts();
    void frameTipOnlyOverTheFrameItself();
    void writingValueFalseUnchecksWithoutClick();
    void personsPickRunsClick_data();
    void personsPickRunsClick();
    void draggingOffAPickLetsGo();
    void pressOnAControlNeverReachesTheWindow_data();
    void pressOnAControlNeverReachesTheWindow();
    void labelReportsButtonNumber_data();
    void labelReportsButtonNumber();
    void windowReportsDoubleClick();
    void qtTextsAreTraditionalChinese();
    void pickButtonsShowTheHand();
    void twipsBecomePixels_data();
    void twipsBecomePixels();
};

// The order of the log is the proof: the handler must run before SetText returns and must already
// read the new text. A signal delivered later would put "change:12" after "after" or leave it out.
void TestForms::changeRunsInsideTheWrite()
{
    TextField f(nullptr);
    QStringList log;
    connect(&f, &TextField::Change, &f, [&] { log << "change:" + f.Text(); });
    log << "before";
    f.SetText("12");
    log << "after";
    QCOMPARE(log, (QStringList{"before", "change:12", "after"}));
}

void TestForms::unchangedTextRunsNoChange_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<int>("changes");
    QTest::newRow("same text twice runs once") << "85"
                                               << "85" << 1;
    // Texts are compared exactly, so a leading space alone makes a different text, although the
    // number is the same.
    QTest::newRow("a different text runs again") << "85"
                                                 << " 85" << 2;
    // A new field is already empty, so neither write changes anything.
    QTest::newRow("empty into an empty field runs nothing") << ""
                                                            << "" << 0;
}

void TestForms::unchangedTextRunsNoChange()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(int, changes);
    TextField f(nullptr);
    // The spy is attached before the first write, so that write counts too: "85" twice gives 1,
    // "85" and then " 85" gives 2.
    QSignalSpy spy(&f, &TextField::Change);
    f.SetText(first);
    f.SetText(second);
    QCOMPARE(spy.count(), changes);
}

void TestForms::typingRunsChangePerKeystroke()
{
    TextField f(nullptr);
    f.show();
    QStringList seen;
    // The handler reads the field during the signal, so each entry shows the text with that key
    // already in it, including the unfinished "8.".
    connect(&f, &TextField::Change, &f, [&] { seen << f.Text(); });
    QTest::keyClicks(&f, "8.5");
    QCOMPARE(seen, (QStringList{"8", "8.", "8.5"}));
}

void TestForms::nestedWriteIntoTheSameFieldComesToRest()
{
    // A handler that writes back a fixed text into its own field: the second write is an
    // unchanged text, so the nesting stops.
    TextField f(nullptr);
    f.show();
    int runs = 0;
    connect(&f, &TextField::Change, &f, [&] {
        ++runs;
        f.SetText(" 0");
    });
    // The key makes the text "7" and starts run 1, which writes " 0". That change starts run 2
    // inside it, whose write of " 0" changes nothing, so the count stays at 2.
    QTest::keyClicks(&f, "7");
    QCOMPARE(f.Text(), QString(" 0"));
    QCOMPARE(runs, 2);
}

void TestForms::writtenTextShowsFromItsStart_data()
{
    QTest::addColumn<bool>("typedInto");
    QTest::addColumn<int>("cursor");
    QTest::newRow("another field's write shows from its start") << false << 0;
    // 16 is the length of the text written below, so the cursor stands behind its last character.
    QTest::newRow("the field being typed into keeps its cursor at the end") << true << 16;
}

void TestForms::writtenTextShowsFromItsStart()
{
    QFETCH(bool, typedInto);
    QFETCH(int, cursor);
    QWidget window;
    TextField f(&window), other(&window);
    f.setGeometry(0, 0, 60, 25);
    other.setGeometry(0, 30, 60, 25);
    window.show();
    QApplication::setActiveWindow(&window);
    // A widget has the focus only while its window is active, so the focus check below would fail
    // without this wait.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    (typedInto ? f : other).setFocus();
    QVERIFY(f.hasFocus() == typedInto);
    // The keys are sent straight to the field, with or without the focus. They leave the cursor at
    // 2, so neither expected position, 0 or 16, is there before the write.
    QTest::keyClicks(&f, "12");
    // Wider than the field: the cursor decides which part is in view.
    f.SetText("28.3333333333333");
    QCOMPARE(f.cursorPosition(), cursor);
}

namespace {

// A window with two fields, the focus in the second, the first showing a long text.
struct TwoFields
{
    // The window is declared before the fields because their initialisers take its address. It is
    // their parent and deletes them when the struct goes.
    QWidget window;
    TextField *field = new TextField(&window);
    TextField *other = new TextField(&window);

    explicit TwoFields(const QString &text = QStringLiteral("28.3333333333333333"))
    {
        // At 60 px the default text does not fit, which the tests on cut text depend on.
        field->setGeometry(0, 0, 60, 25);
        other->setGeometry(0, 30, 60, 25);
        window.show();
        // Activation is only asked for here; each test waits for it before it relies on the focus.
        QApplication::setActiveWindow(&window);
        other->setFocus();
        // Written last, while the focus is meant for the other field, so that the text is shown
        // from its start.
        field->SetText(text);
    }
};

// The points of a field's text room that hold ink: the colour differs from the field's own.
bool HasInk(const QImage &image, const QRect &area, QColor base)
{
    // A QRect's bottom and right are its last row and column, hence the <=. Any difference from
    // the base colour counts, so the soft edges of a digit are ink too.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y) != base)
                return true;
    return false;
}

// Reads the tooltip back as the person sees it: markup is resolved to plain text, and the line
// breaks that split up a long text are taken out, so it can be compared with the field's text.
QString PlainToolTip()
{
    QString t = QTextDocumentFragment::fromHtml(QToolTip::text()).toPlainText();
    return t.remove(QChar::LineSeparator).remove(u'\n');
}

} // namespace

void TestForms::leftFieldShowsItsTextFromTheStart_data()
{
    QTest::addColumn<bool>("equalWrite");
    QTest::newRow("after the teacher leaves it") << false;
    QTest::newRow("after a write of the text it holds") << true;
}

void TestForms::leftFieldShowsItsTextFromTheStart()
{
    QFETCH(bool, equalWrite);
    TwoFields w;
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    w.field->setFocus();
    // Puts the caret at the end without selecting, so the view is scrolled away from the start.
    // The check after it makes sure that a final position of 0 is a real move.
    w.field->end(false);
    QVERIFY(w.field->cursorPosition() > 0);
    if (equalWrite) {
        // Left scrolled to its end by the toolkit's own means; the write still shows its start.
        w.other->setFocus();
        w.field->end(false);
        // Writing the text the field already holds runs no Change, but it must still bring the
        // start into view; SetText may not simply return early for an equal text.
        w.field->SetText(w.field->Text());
    } else {
        // Leaving by the Tab key, with no write at all: losing the focus alone has to bring the
        // start back.
        QTest::keyClick(w.field, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w.other);
    }
    QCOMPARE(w.field->cursorPosition(), 0);
}

void TestForms::cutTextShowsAMarkAtTheCutEdge_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("caretAtEnd"); // focused, the caret at the end of the text
    QTest::addColumn<bool>("leftMark");
    QTest::addColumn<bool>("rightMark");
    QTest::newRow("a text that fits") << "85" << false << false << false;
    QTest::newRow("shown from its start, cut at the right")
        << "12345678901234567890" << false << false << true;
    // With the caret at the end the view follows it, so the start of the text is what goes out of
    // sight.
    QTest::newRow("typed into at its end, cut at the left")
        << "12345678901234567890" << true << true << false;
}

void TestForms::cutTextShowsAMarkAtTheCutEdge()
{
    QFETCH(QString, text);
    QFETCH(bool, caretAtEnd);
    QFETCH(bool, leftMark);
    QFETCH(bool, rightMark);
    TwoFields w(text);
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    if (caretAtEnd) {
        w.field->setFocus();
        w.field->end(false);
    }
    QCOMPARE(w.field->IsCut(), leftMark || rightMark);
    // A text that fits leaves the right end blank, and the checks below would take that for a
    // mark.
    if (!w.field->IsCut())
        return;
    // The mark is two dots on the base line: above them, where a digit has ink, its end of
    // the field shows none.
    const QImage image = w.field->grab().toImage();
    const QFontMetrics fm(w.field->font());
    const int markWidth = fm.horizontalAdvance(QStringLiteral("\u2026"));
    // The band covers the upper half of a capital's height, centred in the field. With a field 25
    // high and capitals of 10, top is 12 - 5 = 7 and the band covers rows 7 to 11, above the dots
    // on the base line.
    const int top = w.field->height() / 2 - fm.capHeight() / 2;
    const QRect band(0, top, markWidth, fm.capHeight() / 2);
    const QColor base = w.field->palette().color(QPalette::Base);
    // Inside the frame and the two pixels kept clear of the text.
    const int inset = 2 + 2;
    // No ink in the band means a mark stands there, since digits would reach into it. The right
    // band ends as far from its edge as the left one starts: with a width of 60, an inset of 4 and
    // a mark of 9 it starts at 47.
    QCOMPARE(!HasInk(image, band.translated(inset, 0), base), leftMark);
    QCOMPARE(!HasInk(image, band.translated(w.field->width() - inset - markWidth, 0), base),
             rightMark);
}

void TestForms::cutTextIsTheTooltipAndDescription_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("cut");
    QTest::newRow("a text that fits has neither") << "85" << false;
    QTest::newRow("a long total") << " 1.23456789012346E+58" << true;
    // The tags have to come back as typed. If the field passed them on as markup, the conversion
    // in PlainToolTip would swallow them and the comparison would fail.
    QTest::newRow("markup in a cut text stays text") << "<b>1</b><img src=\"x.png\">85" << true;
}

void TestForms::cutTextIsTheTooltipAndDescription()
{
    QFETCH(QString, text);
    QFETCH(bool, cut);
    TwoFields w(text);
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w.field);
    QVERIFY(a);
    QCOMPARE(a->text(QAccessible::Description), cut ? text : QString());
    // A tooltip left from an earlier row would make the visibility check meaningless. Hiding may
    // take a moment, so the test waits until it is gone.
    QToolTip::hideText();
    QTRY_VERIFY(!QToolTip::isVisible());
    // Sent directly, so the test needs neither a real pointer nor the hover delay.
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), w.field->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(w.field, &help);
    QCOMPARE(QToolTip::isVisible(), cut);
    if (cut)
        QCOMPARE(PlainToolTip(), text);
    // Once it fits, both are gone.
    w.field->SetText(QStringLiteral("7"));
    // The same interface object is asked again, so the description must follow the field's present
    // text and not the one it had when the interface was fetched.
    QCOMPARE(a->text(QAccessible::Description), QString());
}

void TestForms::pastedBlockFillsTheFollowingCells_data()
{
    QTest::addColumn<int>("into");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QStringList>("texts"); // the four chained fields, then one outside
    QTest::newRow("a column") << 0 << "85\n90\n77" << QStringList{"85", "90", "77", "0", "0"};
    QTest::newRow("a row") << 0 << "85\t90\t77\t60" << QStringList{"85", "90", "77", "60", "0"};
    // Tabs and line breaks both lead to the next field of the chain, row after row; the chain
    // itself has no rows or columns.
    QTest::newRow("a block, its closing line break dropped")
        << 0 << "85\t90\r\n77\t60\r\n"
        << QStringList{"85", "90", "77", "60", "0"};
    // The closing line break makes no further cell: the field after the pasted one keeps its "0"
    // and is not emptied.
    QTest::newRow("a copied cell with its line break") << 1 << "85\n"
                                                       << QStringList{"0", "85", "0", "0", "0"};
    // Cells 1 and 2 go to the third and fourth fields; 3 and 4 have no field left. The field
    // outside the chain stays as it was.
    QTest::newRow("cells beyond the last field are dropped")
        << 2 << "1\t2\t3\t4" << QStringList{"0", "0", "1", "2", "0"};
    QTest::newRow("an empty cell empties its field")
        << 0 << "85\t\t77" << QStringList{"85", "", "77", "0", "0"};
    QTest::newRow("a leading tab leaves the first field empty")
        << 0 << "\t7" << QStringList{"", "7", "0", "0", "0"};
    QTest::newRow("a field outside a chain keeps the first cell")
        << 4 << "85\t90" << QStringList{"0", "0", "0", "0", "85"};
}

void TestForms::pastedBlockFillsTheFollowingCells()
{
    QFETCH(int, into);
    QFETCH(QString, pasted);
    QFETCH(QStringList, texts);
    QWidget window;
    std::vector<TextField *> fields;
    for (int i = 0; i < 5; ++i) {
        fields.push_back(new TextField(&window));
        fields.back()->SetText(QStringLiteral("0"));
    }
    // Only the first four are chained. The fifth shows that a block neither runs over into a field
    // outside nor, pasted there, spreads from it.
    ChainCells(std::vector<TextField *>(fields.begin(), fields.begin() + 4));
    window.show();
    // Each cell is typed over its field: a change, with its field's Change.
    std::vector<std::unique_ptr<QSignalSpy>> changes;
    // The spies come after the "0" was written, so only the paste is counted.
    for (TextField *f : fields)
        changes.push_back(std::make_unique<QSignalSpy>(f, &TextField::Change));
    testing::Paste(fields[into], pasted);
    QStringList shown;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        shown << fields[i]->Text();
        // A field still showing "0" was not reached and must have run no Change; every other one
        // ran exactly one, so its old text may not be cleared in a step of its own. This works
        // because no row pastes a "0".
        QCOMPARE(changes[i]->count(), shown.back() != QStringLiteral("0") ? 1 : 0);
    }
    QCOMPARE(shown, texts);
}

void TestForms::everyPasteSplitsCells_data()
{
    QTest::addColumn<QString>("route");
    QTest::newRow("Ctrl+V") << "ctrl+v";
    QTest::newRow("Shift+Insert") << "shift+insert";
    QTest::newRow("the context menu") << "menu";
    QTest::newRow("a drop") << "drop";
}

// Each route reaches the line edit by a different handler, and all of them must split the block.
// Handling only one of them would let the others put the whole block into the first field.
void TestForms::everyPasteSplitsCells()
{
    QFETCH(QString, route);
    QWidget window;
    TextField first(&window), second(&window);
    first.setGeometry(0, 0, 60, 25);
    second.setGeometry(0, 30, 60, 25);
    ChainCells(std::vector<TextField *>{&first, &second});
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    const QString block = QStringLiteral("85\t90");
    QApplication::clipboard()->setText(block);
    first.setFocus();
    if (route == "ctrl+v") {
        QTest::keyClick(&first, Qt::Key_V, Qt::ControlModifier);
    } else if (route == "shift+insert") {
        QTest::keyClick(&first, Qt::Key_Insert, Qt::ShiftModifier);
    } else if (route == "menu") {
        QContextMenuEvent open(QContextMenuEvent::Mouse, QPoint(5, 5),
                               first.mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(&first, &open);
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(menu);
        // The entry is looked up by Qt's own translated text, so the test holds in any installed
        // language. Only the start is compared, as the shortcut may follow the name.
        const QString paste = QCoreApplication::translate("QLineEdit", "&Paste");
        for (QAction *a : menu->actions())
            if (a->text().startsWith(paste))
                a->trigger();
        menu->close();
    } else {
        QMimeData data;
        data.setText(block);
        // QWidget makes event() protected while QObject has it public, so the call below goes
        // through a QObject reference. It is virtual and still runs the field's own handler.
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // As the drag manager hands it over, past the application's routing of drags.
        static_cast<QObject &>(first).event(&drop);
    }
    QCOMPARE(first.Text(), QString("85"));
    QCOMPARE(second.Text(), QString("90"));
}

void TestForms::noFieldHoldsATabOrLineBreak_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<bool>("comboBox");
    QTest::newRow("an input method's text") << "input method" << false;
    QTest::newRow("a program's write") << "write" << false;
    QTest::newRow("a paste into a percentage box") << "paste" << true;
    QTest::newRow("an input method's text in a percentage box") << "input method" << true;
}

void TestForms::noFieldHoldsATabOrLineBreak()
{
    QFETCH(QString, route);
    QFETCH(bool, comboBox);
    TextField field(nullptr);
    ComboBox box(nullptr);
    // For a percentage box the test works on the line edit inside it, so both kinds go through the
    // same code. The box keeps ownership of it.
    QLineEdit *edit = comboBox ? box.lineEdit() : &field;
    const QString text = QStringLiteral("8\t5\n%");
    if (route == "input method") {
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(edit, &commit);
    } else if (route == "write") {
        field.SetText(text);
    } else {
        testing::Paste(edit, text);
    }
    for (QChar c : edit->text())
        QVERIFY2(c != u'\t' && c != u'\n', qPrintable(edit->text()));
    // Without this, a field that refused the whole text would pass as well. What becomes of the
    // tab and the line break is left open, only that neither stays.
    QCOMPARE(edit->text().isEmpty(), false);
}

void TestForms::fieldsHoldAtMostMaxTextLength()
{
    TextField field(nullptr);
    ComboBox box(nullptr);
    for (QLineEdit *edit : {static_cast<QLineEdit *>(&field), box.lineEdit()}) {
        // Pasted again and again: the field, and so each step of its undo history, stays
        // bounded.
        for (int i = 0; i < 3; ++i)
            testing::Paste(edit, QString(30000, u'9'));
        QCOMPARE(edit->text().size(), MaxTextLength);
        // End drops any selection. Otherwise the "1" could replace selected text and the field
        // would not be tested while full.
        QTest::keyClick(edit, Qt::Key_End);
        QTest::keyClicks(edit, "1");
        QCOMPARE(edit->text().size(), MaxTextLength);
    }
    // A program's write obeys the same limit: of twice the allowed length, only MaxTextLength
    // characters stay.
    field.SetText(QString(2 * MaxTextLength, u'7'));
    QCOMPARE(field.Text().size(), MaxTextLength);
}

void TestForms::clickIntoAFieldSelectsItsText()
{
    TwoFields w(QStringLiteral("0"));
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    w.other->setFocus();
    // The left edge of the "0": without the selection, typing would go in front of it.
    const QPoint edge(2, w.field->height() / 2);
    QTest::mouseClick(w.field, Qt::LeftButton, {}, edge);
    QVERIFY(w.field->hasFocus());
    // The click that brings the focus selects all, so "88" replaces the "0" and does not become
    // "880".
    QCOMPARE(w.field->selectedText(), QString("0"));
    QTest::keyClicks(w.field, "88");
    QCOMPARE(w.field->Text(), QString("88"));
    // A second click places the caret.
    QTest::mouseClick(w.field, Qt::LeftButton, {}, QPoint(w.field->width() - 3, edge.y()));
    QVERIFY(!w.field->hasSelectedText());
    QTest::keyClicks(w.field, "5");
    // The second click landed right of the text, so the caret stood at its end and the 5 was added
    // there. A field that selected on each click would now hold just "5".
    QCOMPARE(w.field->Text(), QString("885"));
}

namespace {

// One control of each kind a teacher can reach, in tab order.
struct EveryKind
{
    FormWindow window{QStringLiteral("t"), 4500, 3000, ColourFromRgb(192, 192, 192)};
    TextField *field = new TextField(&window);
    Frame *frame = new Frame(&window);
    OptionButton *pick = new OptionButton(frame);
    OptionButton *pick2 = new OptionButton(frame);
    CheckBox *check = new CheckBox(&window);
    ComboBox *combo = new ComboBox(&window);
    CommandButton *command = new CommandButton(&window);
    TextField *last = new TextField(&window);

    // The tables give places in this list: 0 field, 1 pick, 2 check box, 3 percentage box, 4
    // command button, 5 last field. The second pick button is left out because Enter treats the
    // pick row as one stop. Inserting a control shifts the numbers in all those tables.
    std::vector<QWidget *> Order() const { return {field, pick, check, combo, command, last}; }

    EveryKind()
    {
        int y = 0;
        // Stacks the controls 30 px apart at a height of 25, with tops from 0 to 150, so that none
        // covers another. The pick buttons are placed separately because their positions are
        // relative to the frame.
        for (QWidget *w : std::vector<QWidget *>{field, frame, check, combo, command, last}) {
            w->setGeometry(0, y, 120, 25);
            y += 30;
        }
        pick->setGeometry(0, 0, 40, 25);
        pick2->setGeometry(50, 0, 40, 25);
        combo->addItem(QStringLiteral("10%"));
        // Here the second pick button does take part, so skipping it on Enter is the toolkit's
        // doing and not a result of the tab order.
        SetTabOrder({field, pick, pick2, check, combo, command, last});
        window.show();
        QApplication::setActiveWindow(&window);
    }
};

} // namespace

void TestForms::enterMovesThroughTheTabOrder_data()
{
    QTest::addColumn<int>("from"); // a place in EveryKind::Order
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("to");
    const int none = Qt::NoModifier;
    QTest::newRow("Enter in a field") << 0 << int(Qt::Key_Return) << none << 1;
    QTest::newRow("keypad Enter in a field")
        << 0 << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << 1;
    // From the first pick button Enter lands on the check box, place 2, and not on the second pick
    // button.
    QTest::newRow("Enter on a pick row leaves the row") << 1 << int(Qt::Key_Return) << none << 2;
    QTest::newRow("Enter on a check box") << 2 << int(Qt::Key_Return) << none << 3;
    QTest::newRow("Enter in a percentage box") << 3 << int(Qt::Key_Return) << none << 4;
    QTest::newRow("Shift+Enter goes back")
        << 5 << int(Qt::Key_Return) << int(Qt::ShiftModifier) << 4;
    QTest::newRow("Shift+keypad Enter goes back")
        << 3 << int(Qt::Key_Enter) << int(Qt::ShiftModifier | Qt::KeypadModifier) << 2;
}

void TestForms::enterMovesThroughTheTabOrder()
{
    QFETCH(int, from);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, to);
    EveryKind w;
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    const std::vector<QWidget *> order = w.Order();
    order[from]->setFocus();
    // The key goes to the widget that really holds the focus, as a person's key would.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(QApplication::focusWidget(), order[to]);
    // A field reached so is selected, as by Tab.
    if (auto *field = qobject_cast<TextField *>(order[to]))
        QCOMPARE(field->selectedText(), field->Text());
}

void TestForms::enterPressesACommandButton()
{
    EveryKind w;
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    QSignalSpy clicks(w.command, &CommandButton::Click);
    w.command->setFocus();
    QTest::keyClick(w.command, Qt::Key_Return);
    QTest::keyClick(w.command, Qt::Key_Enter, Qt::KeypadModifier);
    // The main Enter key and the keypad's each press the button once. The focus check that follows
    // shows that Enter does not move on from a command button as it does from the other kinds.
    QCOMPARE(clicks.count(), 2);
    QCOMPARE(QApplication::focusWidget(), w.command);
}

void TestForms::undoWithNothingToUndoReachesTheWindow_data()
{
    QTest::addColumn<int>("at"); // a place in EveryKind::Order
    QTest::addColumn<bool>("typedFirst");
    QTest::addColumn<bool>("reachesWindow");
    QTest::newRow("a field with nothing to undo") << 0 << false << true;
    // Typing leaves something to undo, so the field uses the key itself and the window hears
    // nothing.
    QTest::newRow("a field undoes its own typing first") << 0 << true << false;
    QTest::newRow("a percentage box with nothing to undo") << 3 << false << true;
    QTest::newRow("a pick button") << 1 << false << true;
    QTest::newRow("a command button") << 4 << false << true;
}

void TestForms::undoWithNothingToUndoReachesTheWindow()
{
    QFETCH(int, at);
    QFETCH(bool, typedFirst);
    QFETCH(bool, reachesWindow);
    EveryKind w;
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    // A program's write must leave no undo step behind: the first row expects the key to reach the
    // window although this write came before it.
    w.field->SetText(QStringLiteral("0"));
    QWidget *target = w.Order()[at];
    target->setFocus();
    if (typedFirst)
        QTest::keyClicks(target, "7");
    QSignalSpy undos(&w.window, &FormWindow::Undo);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(undos.count(), reachesWindow ? 1 : 0);
    // The field's own undo takes back the typed 7 and restores the written "0"; it does not go
    // further back to the empty text.
    if (typedFirst)
        QCOMPARE(w.field->Text(), QString("0"));
}

void TestForms::noEditingCommandIsATypedCharacter()
{
    // A field handles a key that types a character without comparing it with the editing
    // commands' bindings; no binding is such a key: each holds Ctrl, Alt or Meta, or a key
    // that types no character.
    for (int k = QKeySequence::UnknownKey + 1; k <= QKeySequence::Cancel; ++k) {
        for (const QKeySequence &binding :
             QKeySequence::keyBindings(static_cast<QKeySequence::StandardKey>(k))) {
            const QKeyCombination c = binding[0];
            // Shift and the keypad flag are masked out because a key can still type a character
            // with them. Ctrl+C passes by its modifier; Shift+Insert has no other modifier and
            // passes by its key, since Qt's keys from Key_Escape up type nothing.
            const bool command =
                (c.keyboardModifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) ||
                c.key() >= Qt::Key_Escape;
            QVERIFY2(
                command,
                qPrintable(
                    QStringLiteral("binding %1 of command %2").arg(binding.toString()).arg(k)));
        }
    }
}

void TestForms::typedCharacterIsKeptFromShortcuts_data()
{
    QTest::addColumn<int>("at"); // a place in EveryKind::Order
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("shortcut"); // the window's shortcut takes the key
    const int none = Qt::NoModifier;
    QTest::newRow("a digit in a field") << 0 << false << none << false;
    QTest::newRow("a digit with Shift") << 0 << false << int(Qt::ShiftModifier) << false;
    QTest::newRow("a keypad digit") << 0 << false << int(Qt::KeypadModifier) << false;
    // The one keypad case in which the shortcut wins: Shift together with the keypad flag is not
    // treated as typing, though either alone is.
    QTest::newRow("a keypad digit with Shift")
        << 0 << false << int(Qt::ShiftModifier | Qt::KeypadModifier) << true;
    QTest::newRow("a digit in a read-only field") << 0 << true << none << true;
    QTest::newRow("Ctrl with a digit") << 0 << false << int(Qt::ControlModifier) << true;
    QTest::newRow("a digit in a percentage box") << 3 << false << none << false;
}

void TestForms::typedCharacterIsKeptFromShortcuts()
{
    QFETCH(int, at);
    QFETCH(bool, readOnly);
    QFETCH(int, modifiers);
    QFETCH(bool, shortcut);
    EveryKind w;
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    w.field->setReadOnly(readOnly);
    const auto mods = Qt::KeyboardModifiers(modifiers);
    // The keypad flag is left out of the shortcut, so the keypad digit competes with a shortcut on
    // the plain 7. All other modifiers stay, so that the shortcut fits the key of each row.
    QShortcut taker(QKeySequence(QKeyCombination(mods & ~Qt::KeypadModifier, Qt::Key_7)),
                    &w.window);
    QSignalSpy taken(&taker, &QShortcut::activated);
    QWidget *target = w.Order()[at];
    target->setFocus();
    // The table uses only places 0 and 3. Any other place would be taken for the percentage box
    // here, so a new row for another control needs this line changed.
    auto *edit = at == 0 ? static_cast<QLineEdit *>(w.field) : w.combo->lineEdit();
    edit->setText(QString());
    QTest::keyClick(target, Qt::Key_7, mods);
    QCOMPARE(taken.count(), shortcut ? 1 : 0);
    // The key has one effect only: either the shortcut ran and the field stayed empty, or the 7
    // was typed and the shortcut stayed silent.
    QCOMPARE(edit->text(), shortcut ? QString() : QStringLiteral("7"));
}

void TestForms::frameTipOnlyOverTheFrameItself()
{
    EveryKind w;
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    const QString tip = QStringLiteral("reset");
    w.frame->setToolTip(tip);
    QCOMPARE(testing::TipOver(w.pick, QPoint(10, 10)), QString());
    // The pick buttons cover x from 0 to 39 and from 50 to 89, so x = 45 is the bare frame between
    // them. Over a pick button the frame's tip must not appear, although Qt passes an unused
    // tooltip request on to the parent.
    QCOMPARE(testing::TipOver(w.frame, QPoint(45, 3)), tip);
}

void TestForms::writingValueFalseUnchecksWithoutClick()
{
    QWidget frame;
    OptionButton a(&frame), b(&frame);
    frame.show();
    QSignalSpy clicks(&a, &OptionButton::Click);
    a.SetValue(true);
    QVERIFY(a.Value());
    // Qt refuses to uncheck the checked button of an exclusive group, so SetValue cannot just pass
    // false on. The checks after it make sure the button is off, no neighbour was picked instead
    // and the exclusive setting is still in force.
    a.SetValue(false);
    QVERIFY(!a.Value());
    QVERIFY(!b.Value());
    QVERIFY(a.autoExclusive());
    // Neither write of Value ran Click; only a person's pick may do so.
    QCOMPARE(clicks.count(), 0);
    // The group stays exclusive afterwards.
    b.SetValue(true);
    a.SetValue(true);
    QVERIFY(!b.Value());
}

void TestForms::personsPickRunsClick_data()
{
    QTest::addColumn<bool>("keyboard");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QPoint>("at");
    // A null point makes Qt Test click the middle of the button.
    QTest::newRow("mouse click") << false << "88" << QPoint();
    // Qt's own button takes clicks on its indicator and caption only.
    QTest::newRow("click on the blank box of a button without a caption")
        << false << "" << QPoint(32, 10);
    QTest::newRow("space bar") << true << "88" << QPoint();
}

void TestForms::personsPickRunsClick()
{
    QFETCH(bool, keyboard);
    QFETCH(QString, caption);
    QFETCH(QPoint, at);
    QWidget frame;
    OptionButton a(&frame), b(&frame);
    a.setText("90");
    b.setText(caption);
    a.setGeometry(0, 0, 40, 20);
    b.setGeometry(50, 0, 40, 20);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QSignalSpy clicks(&b, &OptionButton::Click);
    if (keyboard) {
        b.setFocus();
        QTest::keyClick(&b, Qt::Key_Space);
    } else {
        QTest::mouseClick(&b, Qt::LeftButton, {}, at);
    }
    // Exactly one Click for one pick, by mouse or keyboard, and the pick also turns the neighbour
    // off.
    QCOMPARE(clicks.count(), 1);
    QVERIFY(b.Value());
    QVERIFY(!a.Value());
}

void TestForms::draggingOffAPickLetsGo()
{
    QWidget frame;
    OptionButton b(&frame);
    b.setGeometry(0, 0, 40, 20);
    frame.resize(100, 40);
    frame.show();
    QSignalSpy clicks(&b, &OptionButton::Click);
    QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(10, 10));
    QVERIFY(b.isDown());
    // Built by hand because a drag needs the left button reported as held while no button changes.
    // The point (70, 30) is outside the 40 by 20 button but still inside the window.
    QMouseEvent away(QEvent::MouseMove, QPointF(70, 30), b.mapToGlobal(QPointF(70, 30)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&b, &away);
    QVERIFY(!b.isDown());
    // A release outside must neither run Click nor set the value; a person can take back a press
    // by moving away.
    QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(70, 30));
    QCOMPARE(clicks.count(), 0);
    QVERIFY(!b.Value());
}

void TestForms::pressOnAControlNeverReachesTheWindow_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("label") << "label";
    QTest::newRow("frame") << "frame";
    QTest::newRow("option button in a frame") << "option";
    QTest::newRow("command button") << "command";
    QTest::newRow("text field") << "field";
}

void TestForms::pressOnAControlNeverReachesTheWindow()
{
    QFETCH(QString, kind);
    FormWindow w("t", 3000, 3000, ColourFromRgb(192, 192, 192));
    QWidget *target = nullptr;
    if (kind == "label")
        target = new Label(&w);
    else if (kind == "frame")
        target = new Frame(&w);
    else if (kind == "option")
        target = new OptionButton(new Frame(&w));
    else if (kind == "command")
        target = new CommandButton(&w);
    else
        target = new TextField(&w);
    target->parentWidget()->setGeometry(0, 0, 100, 100);
    target->setGeometry(10, 10, 50, 30);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QSignalSpy downs(&w, &FormWindow::MouseDown);
    // The right button is the harder case: Qt's buttons ignore it, and an ignored press is offered
    // to the parent next. Without the toolkit stopping it, the window would report it.
    QTest::mousePress(target, Qt::RightButton);
    QTest::mouseRelease(target, Qt::RightButton);
    QCOMPARE(downs.count(), 0);
    // A press on the bare surface does arrive, with its button.
    QTest::mousePress(&w, Qt::RightButton, {}, QPoint(150, 150));
    QCOMPARE(downs.count(), 1);
    // The first argument of the first signal is the button number, 2 for the right button.
    QCOMPARE(downs.at(0).at(0).toInt(), 2);
}

void TestForms::labelReportsButtonNumber_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<int>("number");
    // The numbers are single bits, so the middle button is 4 and not 3.
    QTest::newRow("left is 1") << Qt::LeftButton << 1;
    QTest::newRow("right is 2") << Qt::RightButton << 2;
    QTest::newRow("middle is 4") << Qt::MiddleButton << 4;
}

void TestForms::labelReportsButtonNumber()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(int, number);
    Label l(nullptr);
    l.resize(80, 20);
    l.show();
    QSignalSpy downs(&l, &Label::MouseDown);
    QTest::mousePress(&l, button);
    // One press gives one signal, also for the right and middle buttons, which a plain label would
    // leave to its parent.
    QCOMPARE(downs.count(), 1);
    QCOMPARE(downs.at(0).at(0).toInt(), number);
}

void TestForms::windowReportsDoubleClick()
{
    FormWindow w("t", 1500, 1500, ColourFromRgb(192, 192, 192));
    w.show();
    QSignalSpy dbl(&w, &FormWindow::DblClick);
    // Qt Test sends the ordinary presses and releases of a double click as well; together they
    // must still give a single DblClick.
    QTest::mouseDClick(&w, Qt::LeftButton);
    QCOMPARE(dbl.count(), 1);
    // Only the left button double-clicks.
    QTest::mouseDClick(&w, Qt::RightButton);
    QCOMPARE(dbl.count(), 1);
}

void TestForms::qtTextsAreTraditionalChinese()
{
    InstallTranslations();
    // The context menu of every text field.
    QCOMPARE(QCoreApplication::translate("QLineEdit", "&Copy").left(2), QString("複製"));
}

void TestForms::pickButtonsShowTheHand()
{
    // The button is never shown, so the cursor must be set by the time its constructor ends.
    OptionButton b(nullptr);
    QCOMPARE(b.cursor().shape(), Qt::BitmapCursor);
    const QImage hand = b.cursor().pixmap().toImage();
    QCOMPARE(hand.size(), QSize(32, 32));
    QCOMPARE(b.cursor().hotSpot(), QPoint(9, 1));
    // White palm, blue cuff, transparent around it.
    QCOMPARE(hand.pixelColor(12, 14), QColor(Qt::white));
    // The sampled points belong to this very picture and to its hot spot at (9, 1); a redrawn hand
    // needs new ones.
    QCOMPARE(hand.pixelColor(12, 22), QColor(Qt::blue));
    QCOMPARE(hand.pixelColor(30, 30).alpha(), 0);
}

void TestForms::twipsBecomePixels_data()
{
    QTest::addColumn<int>("twips");
    QTest::addColumn<int>("pixels");
    // A pixel is 15 twips, so 15075 gives 1005. 1344 / 15 is 89.6 and becomes 90, while 7 / 15 is
    // about 0.47 and becomes 0. An exact half cannot occur with whole twips, because 15 is odd.
    QTest::newRow("whole pixels") << 15075 << 1005;
    QTest::newRow("rounds up above a half") << 1344 << 90;
    QTest::newRow("rounds down below a half") << 7 << 0;
    // Negative positions keep their sign and are not cut off at zero.
    QTest::newRow("negative") << -15 << -1;
}

void TestForms::twipsBecomePixels()
{
    QFETCH(int, twips);
    QFETCH(int, pixels);
    QCOMPARE(Px(twips), pixels);
}

// The tests create widgets, and those need the application object that this main sets up before
// the first slot runs.
QTEST_MAIN(TestForms)
#include "tst_forms.moc"

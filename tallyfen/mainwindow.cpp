// SPDX-License-Identifier: MIT
#include "tallyfen/mainwindow.h"

#include "classbook/aside.h"
#include "classbook/layout.h"
#include "classbook/messages.h"
#include "classbook/operations.h"
#include "classbook/report.h"
#include "classbook/results.h"
#include "classbook/scheme/templates.h"
#include "classbook/schemeclass.h"
#include "runtime/application.h"
#include "runtime/controls.h"
#include "runtime/notation.h"
#include "tallyfen/allclasses.h"
#include "tallyfen/edits.h"
#include "tallyfen/longrun.h"
#include "tallyfen/rostermodel.h"
#include "tallyfen/rosterview.h"
#include "tallyfen/schemewindow.h"
#include "tallyfen/sheetpane.h"
#include "tallyfen/statspanel.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFormLayout>
#include <QGraphicsView>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace tallyfen {

using namespace classbook;

namespace {

// Two settings entries that AddRecentFile keeps in step: the list holds absolute paths, newest
// first, and the map holds a title for a path. A path without a title is still usable, since
// RecentLabel then falls back to the file's name.
const QString RecentKey = QStringLiteral("recentFiles");
const QString RecentTitlesKey = QStringLiteral("recentTitles"); // file → its class

// Returns a new object over the same store on each call, so what one caller writes the next one
// reads. QSettings cannot be copied, so this has to stay a plain return of a temporary.
QSettings Settings()
{
    return QSettings(QStringLiteral("tallyfen"), QStringLiteral("tallyfen"));
}

// The captions of a class's settings, in the file's order.
QStringList SettingLabels(SheetKind kind)
{
    // The position in this list is the setting's index: AskClass pairs labels.value(k) with
    // settings[k], so a caption out of order would stand beside another setting's value.
    QStringList labels;
    if (kind == SheetKind::Weighted) {
        const std::vector<Column> &columns = ColumnsOf(kind);
        for (const Column &c : columns)
            if (c.role == ColumnRole::Field)
                labels << Q(design::WeightLabel).arg(c.header);
        // The settings that are no weights are levels. With 6 weights in a shape of 10 settings,
        // 10 - 6 = 4 level captions follow, numbered from 1.
        const int levels = ShapeOf(kind).settings - int(labels.size());
        for (int i = 0; i < levels; ++i)
            labels << Q(design::LevelLabel).arg(i + 1);
    } else {
        for (const char *label : design::PercentLabels)
            labels << Q(label);
    }
    return labels;
}

// A percentage as a teacher types it: a number, with an optional "%".
bool IsPercentText(const QString &text)
{
    // Accepts " 30 %", "12.5", ".5" and "1e1"; refuses an empty text, a lone "%" and "5 0". It
    // checks the form alone, not the range: "-5" and "250" pass. The expression is static so that
    // it is compiled once, as the check runs at each keystroke.
    static const QRegularExpression number(
        QStringLiteral(R"(^\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\s*%?\s*$)"));
    return number.match(text).hasMatch();
}

// The class's information and, for an existing class, its settings, in one form; for a new
// class (chooseSheet) the sheet, and for the quick sheet its three percentages, which a new
// class must have (the sheet's boxes open with prompts, which are no values): OK waits for
// them. Returns false if the teacher cancels.
bool AskClass(QWidget *parent, const QString &title, ClassInfo *info,
              std::vector<QString> *settings, bool chooseSheet, QString *schemeName = nullptr,
              SchoolDetails *school = nullptr, std::vector<QString> *phrases = nullptr)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(title);
    auto *form = new QFormLayout;
    // Adds one captioned row and hands back its box. The box belongs to the dialog at first;
    // page->setLayout below moves it under the page with the rest of the form, so nothing here
    // needs deleting.
    auto line = [&](const char *caption, const QString &text) {
        auto *edit = new QLineEdit(text, &dialog);
        edit->setMaxLength(MaxTextLength);
        edit->setAccessibleName(Q(caption));
        form->addRow(Q(caption), edit);
        return edit;
    };
    // Stays null unless the sheet is to be chosen. The code after exec goes by this to tell
    // whether info->sheet may change.
    QComboBox *sheet = nullptr;
    if (chooseSheet) {
        sheet = new QComboBox(&dialog);
        // The order of the entries is a contract: index 0 is the weighted sheet, 1 the quick
        // sheet, and whatever follows a scheme. The check on the percentages and the mapping after
        // exec both go by these indexes, so a new entry must come after the first two.
        sheet->addItem(Q(design::SheetWeighted));
        sheet->addItem(Q(design::SheetQuick));
        // Then the grading-scheme templates, by name.
        for (const QString &name : scheme::TemplateNames())
            sheet->addItem(name);
        // Last, a scheme from a file: the school's, or another class's (asked for after OK).
        sheet->addItem(classbook::translate(
            "tallyfen", "A school's or another class's scheme, from its file…"));
        sheet->setAccessibleName(Q(design::InfoSheet));
        form->addRow(Q(design::InfoSheet), sheet);
    }
    QLineEdit *name = line(design::InfoName, info->name);
    QLineEdit *year = line(design::InfoYear, info->schoolYear);
    QLineEdit *term = line(design::InfoTerm, info->term);
    std::vector<QLineEdit *> fields;
    // The texts a sheet of this kind opens with, compared below with what the class holds. The
    // comparison looks into this list for a quick sheet alone, as && stops before prompts[k] for
    // other kinds.
    const std::vector<QString> prompts = DesignSettings(info->sheet);
    if (settings && !chooseSheet) {
        const QStringList labels = SettingLabels(info->sheet);
        for (int k = 0; k < int(settings->size()); ++k) {
            // A prompt the sheet opens with is shown as a prompt, not as the setting's value.
            const bool prompt = info->sheet == SheetKind::Quick && (*settings)[k] == prompts[k];
            auto *edit = new QLineEdit(prompt ? QString() : (*settings)[k], &dialog);
            if (prompt)
                edit->setPlaceholderText(prompts[k]);
            edit->setMaxLength(MaxTextLength);
            edit->setAccessibleName(labels.value(k));
            form->addRow(labels.value(k), edit);
            fields.push_back(edit);
        }
    }
    QLineEdit *schoolName = nullptr;
    QLineEdit *teacher = nullptr;
    QComboBox *dateStyle = nullptr;
    if (school) {
        schoolName = line(design::InfoSchool, school->school);
        teacher = line(design::InfoTeacher, school->teacher);
        dateStyle = new QComboBox(&dialog);
        for (const char *style : design::DateStyles)
            dateStyle->addItem(Q(style));
        // Index 0 stands for Roc and the other one for Western; the write-back after exec uses the
        // same mapping, so the two must change together with the order of design::DateStyles.
        dateStyle->setCurrentIndex(school->dateStyle == DateStyle::Roc ? 0 : 1);
        dateStyle->setAccessibleName(Q(design::InfoDateStyle));
        form->addRow(Q(design::InfoDateStyle), dateStyle);
    }
    QPlainTextEdit *phraseList = nullptr;
    if (phrases) {
        phraseList = new QPlainTextEdit(&dialog);
        phraseList->setPlainText(QStringList(phrases->begin(), phrases->end()).join(u'\n'));
        // Tab leaves the box instead of typing a tab character, so the whole form can be walked by
        // keyboard.
        phraseList->setTabChangesFocus(true);
        phraseList->setAccessibleName(Q(design::InfoPhrases));
        form->addRow(Q(design::InfoPhrases), phraseList);
    }
    // Weights that do not add up to 100% are marked, never refused: the sheet computes with
    // what it is given.
    if (!fields.empty()) {
        auto *sum = new QLabel(&dialog);
        sum->setAccessibleName(Q(design::WeightsSumName));
        QPalette palette = sum->palette();
        palette.setColor(QPalette::WindowText, runtime::ToQColor(design::MarkedFore));
        sum->setPalette(palette);
        // The weights are the leading fields, six on a weighted sheet and three otherwise; the
        // levels behind them stay out of the sum. The settings handed in must therefore hold at
        // least this many entries.
        const int weights = info->sheet == SheetKind::Weighted ? 6 : 3;
        // An empty box counts with its prompt, so an untouched prompt weighs what it shows. Boxes
        // of 40, 30 and 20 give 90 and the label shows that sum; at exactly 100 the label is
        // emptied. The text is repeated as the accessible description so that it can be heard as
        // well.
        const auto update = [fields, weights, sum] {
            double total = 0;
            for (int k = 0; k < weights; ++k)
                total += runtime::NumberOf(fields[std::size_t(k)]->text().isEmpty()
                                               ? fields[std::size_t(k)]->placeholderText()
                                               : fields[std::size_t(k)]->text());
            sum->setText(total == 100 ? QString() : Q(design::WeightsSum).arg(runtime::P(total)));
            sum->setAccessibleDescription(sum->text());
        };
        for (int k = 0; k < weights; ++k)
            QObject::connect(fields[std::size_t(k)], &QLineEdit::textChanged, &dialog, update);
        // Run once by hand, because no textChanged comes for the values the form opens with.
        update();
        form->addRow(sum);
    }
    // Filled for a new class alone, as fields is for an existing one, so at most one of the two
    // vectors has boxes in it.
    std::vector<QLineEdit *> percent;
    if (chooseSheet && settings) {
        const QStringList labels = SettingLabels(SheetKind::Quick);
        for (const QString &label : labels) {
            auto *edit = new QLineEdit(&dialog);
            edit->setMaxLength(MaxTextLength);
            edit->setAccessibleName(label);
            form->addRow(label, edit);
            percent.push_back(edit);
        }
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    if (!percent.empty()) {
        // With another sheet than the quick one the rows are hidden and do not count towards
        // ready. With the quick sheet, "40", "30" and an empty box keep OK disabled until the
        // third holds a number too. The sum is not looked at.
        const auto check = [sheet, percent, form, buttons] {
            const bool quick = sheet->currentIndex() == 1;
            bool ready = true;
            for (QLineEdit *edit : percent) {
                form->setRowVisible(edit, quick);
                ready = ready && (!quick || IsPercentText(edit->text()));
            }
            buttons->button(QDialogButtonBox::Ok)->setEnabled(ready);
        };
        QObject::connect(sheet, &QComboBox::currentIndexChanged, &dialog, check);
        for (QLineEdit *edit : percent)
            QObject::connect(edit, &QLineEdit::textChanged, &dialog, check);
        // The box opens on entry 0, the weighted sheet, so this first call hides the percentage
        // rows and leaves OK enabled.
        check();
    }
    buttons->button(QDialogButtonBox::Ok)
        ->setAccessibleName(Q(QT_TRANSLATE_NOOP("tallyfen", "OK")));
    buttons->button(QDialogButtonBox::Cancel)
        ->setAccessibleName(Q(QT_TRANSLATE_NOOP("tallyfen", "Cancel")));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // The form scrolls where a small screen has no room for all of its rows.
    auto *page = new QWidget;
    // Setting the layout gives the page the form's widgets, and setWidget below gives the page to
    // the scroll area, which the dialog owns. The dialog on the stack thus frees them all.
    page->setLayout(form);
    auto *scroll = new QScrollArea(&dialog);
    scroll->setObjectName(QStringLiteral("classForm"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(page);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(scroll, 1);
    layout->addWidget(buttons);
    // The cap on the dialog's height: on a screen with 1000 pixels free and a share of 90 it would
    // be 900, so a form wanting 1100 opens at 900 and scrolls, while one wanting 500 opens at 500.
    // Without a screen to ask there is no cap.
    const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const int most = screen ? screen->availableGeometry().height() * design::DialogScreenShare / 100
                            : QWIDGETSIZE_MAX;
    const int wanted = page->sizeHint().height() + buttons->sizeHint().height() +
                       layout->contentsMargins().top() + layout->contentsMargins().bottom() +
                       layout->spacing() + 2;
    // Room for the vertical bar is added to the form's own width: sideways scrolling is off, so a
    // narrower area would cut the boxes once that bar appears.
    scroll->setMinimumWidth(page->sizeHint().width() +
                            scroll->verticalScrollBar()->sizeHint().width());
    dialog.resize(dialog.sizeHint().width(), std::min(wanted, most));
    // Up to here the caller's values have only been read, so a cancelled dialog leaves info,
    // settings, school and phrases as they came.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    info->name = name->text();
    info->schoolYear = year->text();
    info->term = term->text();
    if (sheet)
        info->sheet = sheet->currentIndex() == 0   ? SheetKind::Weighted
                      : sheet->currentIndex() == 1 ? SheetKind::Quick
                                                   : SheetKind::Scheme;
    // The last entry's caption comes out here just as a template's name does. NewClassWindow tells
    // them apart: when no template has that name, it asks for a file.
    if (sheet && schemeName && info->sheet == SheetKind::Scheme)
        *schemeName = sheet->currentText();
    // An empty box that has a prompt was not filled in, so its setting keeps the text it had. An
    // empty box without a prompt is a real value, and clearing it empties the setting.
    for (std::size_t k = 0; k < fields.size(); ++k)
        if (!fields[k]->text().isEmpty() || fields[k]->placeholderText().isEmpty())
            (*settings)[k] = fields[k]->text();
    if (school)
        *school = {schoolName->text(), teacher->text(),
                   dateStyle->currentIndex() == 0 ? DateStyle::Roc : DateStyle::Western};
    if (phrases) {
        // One phrase a line; blank lines are no phrases.
        phrases->clear();
        // The order of the lines becomes the order of the phrases, which insertPhrase and the
        // phrase menu address by index.
        for (const QString &p : phraseList->toPlainText().split(u'\n'))
            if (!p.trimmed().isEmpty())
                phrases->push_back(p.trimmed());
    }
    // Must come after info->sheet is set, as the opening settings depend on the sheet chosen. The
    // typed percentages then replace the first three settings of a quick sheet; other sheets keep
    // what they open with.
    if (settings && chooseSheet) {
        *settings = DesignSettings(info->sheet);
        if (info->sheet == SheetKind::Quick)
            for (std::size_t k = 0; k < percent.size(); ++k)
                (*settings)[k] = percent[k]->text().trimmed();
    }
    return true;
}

// A file dialog's icons and types, told from names alone. Qt's own provider reads a file whose
// name it does not know to guess its type, and a class file's descriptor closed in this
// process would drop SQLite's locks on it.
class NameOnlyIcons : public QAbstractFileIconProvider
{
public:
    QIcon icon(IconType type) const override { return m_style.icon(type); }
    QIcon icon(const QFileInfo &info) const override
    {
        if (info.isDir())
            return m_style.icon(QAbstractFileIconProvider::Folder);
        const QMimeType mime = Mime(info);
        // Falls back from the type's own icon to its generic one and then to the plain file icon,
        // so a theme that lacks the first two still shows something.
        return QIcon::fromTheme(mime.iconName(),
                                QIcon::fromTheme(mime.genericIconName(),
                                                 m_style.icon(QAbstractFileIconProvider::File)));
    }
    QString type(const QFileInfo &info) const override
    {
        if (info.isDir())
            return m_style.type(info);
        const QMimeType mime = Mime(info);
        return mime.comment().isEmpty() ? mime.name() : mime.comment();
    }

private:
    static QMimeType Mime(const QFileInfo &info)
    {
        // Goes by the extension in the name alone. The default match mode could open the file and
        // look at its content, which is what this class exists to prevent.
        return QMimeDatabase().mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
    }
    QFileIconProvider m_style;
};

// The standard key's bindings on this desktop, then the further keys of the table.
QList<QKeySequence> KeysOf(const design::CommandDesign &c)
{
    QList<QKeySequence> keys;
    // The desktop's bindings come first because QAction takes the first shortcut as the primary
    // one, shown in the menu. If the standard key is bound to Ctrl+C alone and the table lists
    // "Ctrl+C; Ctrl+Ins", the result is two keys, not three.
    if (c.key != QKeySequence::UnknownKey)
        keys = QKeySequence::keyBindings(c.key);
    if (c.keys)
        for (const QKeySequence &k : QKeySequence::listFromString(QString::fromLatin1(c.keys)))
            if (!keys.contains(k))
                keys << k;
    return keys;
}

// The preview's tool buttons are reached by Tab, each named, and the print key prints from it.
void MakePreviewKeyboardReady(QPrintPreviewDialog &preview)
{
    QAction *print = nullptr;
    // Qt's own translation of the dialog's button; its context is a variable so that lupdate
    // leaves it out of the class book's catalogue.
    const char *const dialog = "QPrintPreviewDialog";
    const QString printText = QCoreApplication::translate(dialog, "Print");
    for (QToolButton *button : preview.findChildren<QToolButton *>()) {
        QAction *a = button->defaultAction();
        button->setFocusPolicy(Qt::TabFocus);
        // A button without a default action has no text to be named by; it can still be reached by
        // Tab.
        if (!a)
            continue;
        button->setAccessibleName(QString(a->text()).remove(u'&'));
        // The print action is recognised by its text, compared with Qt's own translation of it. If
        // no button matches, print stays null and the block below adds no key.
        if (a->text() == printText)
            print = a;
    }
    if (print) {
        // The key triggers the dialog's own action, so printing by key and by click take the same
        // path.
        auto *key = new QAction(&preview);
        key->setShortcuts(QKeySequence::Print);
        QObject::connect(key, &QAction::triggered, print, &QAction::trigger);
        preview.addAction(key);
        print->setToolTip(QStringLiteral("%1 (%2)").arg(
            print->text(), QKeySequence(QKeySequence::Print).toString(QKeySequence::NativeText)));
    }
    // The first focus is on the pages, which then say what they are.
    for (QWidget *w : preview.findChildren<QWidget *>())
        if (QString::fromLatin1(w->metaObject()->className()) == u"QPrintPreviewWidget") {
            // The pages are drawn by a graphics view inside this widget, and that view is what
            // takes the focus, so both carry the name.
            w->setAccessibleName(Q(design::PrintPreviewName));
            w->setFocusPolicy(Qt::StrongFocus);
            if (QWidget *pages = w->findChild<QGraphicsView *>()) {
                pages->setAccessibleName(Q(design::PrintPreviewName));
                preview.setFocusProxy(nullptr);
                // Put off until the event loop of exec runs, as the dialog is not shown yet and
                // showing it may place the focus elsewhere. With pages as the context, the call is
                // dropped if the view is gone by then.
                QTimer::singleShot(0, pages, [pages] { pages->setFocus(); });
            }
        }
}

// Adds the suffix only where the name has none: "grades" with "csv" becomes "grades.csv", while
// "grades.xlsx" stays as typed, whichever filter was chosen.
QString WithSuffix(QString path, const QString &suffix)
{
    if (QFileInfo(path).suffix().isEmpty())
        path += u'.' + suffix;
    return path;
}

} // namespace

// Takes over the file, which must not be null and stays open for the window's whole life. The
// order of the build calls matters: the docks and menus need the model and view of buildCentre,
// the sort menu reads the model's columns, and connectAll needs the selection model, which exists
// once the view has its model. refresh comes after these, as it fills the statistics panel and the
// status bar.
MainWindow::MainWindow(std::unique_ptr<ClassFile> file, QWidget *parent)
    : QMainWindow(parent), m_file(std::move(file))
{
    setAttribute(Qt::WA_DeleteOnClose);
    OpenWindows().append(this);
    buildCentre();
    buildDocks();
    buildActions();
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Stays an empty rectangle when there is no screen, for which FitToScreen leaves the size as
    // it is.
    const QRect free = screen ? screen->availableGeometry() : QRect();
    resize(FitToScreen({design::WindowWidth, design::WindowHeight}, free));
    // The roster and the sheet share the height: a sheet taller than its half scrolls.
    resizeDocks({m_sheetDock}, {height() / 2}, Qt::Vertical);
    // A screen reader hears the status bar's message as its name: an export, a refusal, the
    // total of the student being typed into.
    statusBar()->setAccessibleName(Q(design::StatusName));
    statusBar()->setAccessibleDescription(Q(design::StatusName));
    connect(statusBar(), &QStatusBar::messageChanged, this, [this](const QString &message) {
        // Told once: the same message shown again is no news.
        const QString name = message.isEmpty() ? Q(design::StatusName) : message;
        if (statusBar()->accessibleName() != name)
            statusBar()->setAccessibleName(name);
    });
    connectAll();
    // A long write (an import, its undo, a large paste) shows its progress and may be
    // cancelled; it stays on this thread, whose connection the file has.
    SetWriteRunner(m_stack, ProgressRunner(this, *m_file, &m_writeCancelled));
    if (!m_file->writable()) {
        auto *bar = new QToolBar(this);
        bar->setObjectName(QStringLiteral("readOnlyBar"));
        bar->setMovable(false);
        auto *label = new QLabel(Q(design::ReadOnlyBar).arg(m_file->readOnlyReason()), bar);
        label->setObjectName(QStringLiteral("readOnlyLabel"));
        bar->addWidget(label);
        bar->setAccessibleName(label->text());
        addToolBarBreak();
        addToolBar(Qt::TopToolBarArea, bar);
    }
    // A file deleted, moved or replaced under the window is noticed within a second, and
    // before any write.
    auto *watch = new QTimer(this);
    watch->setInterval(1000);
    connect(watch, &QTimer::timeout, this, &MainWindow::checkFile);
    watch->start();
    refresh();
    keepTransferredLast();
    // The class opens with the cursor, and the focus, on the first student's first score.
    if (m_proxy->rowCount() > 0)
        m_view->setCurrentIndex(m_proxy->index(0, NameColumn + 1));
    m_view->setFocus(Qt::OtherFocusReason);
}

// Shrinks a size to the free area less a margin on both sides and never enlarges it. Were the
// margin 20, a size of 1200 by 600 on an area of 1000 by 700 would become 960 by 600. The lower
// bound of 1 keeps a tiny area from giving a negative size.
QSize FitToScreen(QSize size, const QRect &free)
{
    if (free.isEmpty())
        return size;
    const int margin = design::ScreenMargin;
    return size.boundedTo(
        QSize(std::max(free.width() - 2 * margin, 1), std::max(free.height() - 2 * margin, 1)));
}

MainWindow::~MainWindow()
{
    // The steps and everything that shows the file go while the file is still open: the
    // widgets' own teardown would otherwise run the window's handlers on a closed file.
    OpenWindows().removeAll(this);
    // m_file is a member and is destroyed after this body, so the steps, which work on the file,
    // are dropped here while it still exists.
    m_stack.clear();
    // Deleting the view could still move its current index, and currentChanged would then reach
    // for a view that is half gone.
    disconnect(m_view->selectionModel(), nullptr, this, nullptr);
    delete m_view;
    // The docks take the sheet pane and the statistics panel with them. Left to the base class's
    // destructor, they would go after m_file.
    for (QDockWidget *dock : findChildren<QDockWidget *>(Qt::FindDirectChildrenOnly))
        delete dock;
    // The proxy reads from the model, so it goes first; the view, which reads from the proxy, is
    // already gone.
    delete m_proxy;
    delete m_model;
}

// The base class paints first. Several paints may pass before the delayed call runs, each ordering
// one more; the flag in noteRecent lets just the first of them write.
bool MainWindow::event(QEvent *event)
{
    const bool handled = QMainWindow::event(event);
    // The settings file is no part of opening the class: it is written in the event-loop turn
    // after the window's first paint has gone to the screen. A turn of its own right after the
    // show would come before that paint, since the paint waits for the window system's expose,
    // and the write (synced to disk) would hold the first frame back.
    if (event->type() == QEvent::Paint && !m_recentNoted)
        runtime::AfterFirstPaint(this, [this] { noteRecent(); });
    return handled;
}

// Reached after the first paint and again from closeEvent, so the flag makes it a single write per
// window.
void MainWindow::noteRecent()
{
    if (m_recentNoted)
        return;
    m_recentNoted = true;
    AddRecentFile(m_file->path(), m_file->info());
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // A window closed before it was ever painted still counts as opened.
    noteRecent();
    // A change the sheet made in this event-loop turn is not left behind.
    m_sheet->flush();
    // The base handler accepts the close, and WA_DeleteOnClose then destroys the window, so the
    // note and the flush above have to come before it.
    QMainWindow::closeEvent(event);
}

// Returns the chosen path, or an empty string when the dialog is cancelled. start may be a folder,
// a file to preselect, or empty for the home folder. filter, when given, names the filter to begin
// with and comes back as the one in use at OK; a cancelled dialog leaves it alone.
QString ChooseFile(QWidget *parent, const QString &title, const QString &start,
                   const QString &filters, bool save, QString *filter)
{
    QFileDialog dialog(parent, title);
    // Qt's own dialog is used because NameOnlyIcons cannot govern what the desktop's dialog reads.
    // Qt wants the options set before the other properties.
    dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontResolveSymlinks);
    // The dialog does not own its icon provider, so a single one lives on for all later dialogs.
    static NameOnlyIcons icons;
    dialog.setIconProvider(&icons);
    dialog.setNameFilter(filters);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    const QFileInfo at(start.isEmpty() ? QDir::homePath() : start);
    if (at.isDir()) {
        dialog.setDirectory(at.absoluteFilePath());
    } else {
        // start is taken for a file here even when it does not exist yet, as with the name
        // proposed for an export.
        dialog.setDirectory(at.absolutePath());
        dialog.selectFile(at.fileName());
    }
    if (filter && !filter->isEmpty())
        dialog.selectNameFilter(*filter);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    if (filter)
        *filter = dialog.selectedNameFilter();
    return dialog.selectedFiles().front();
}

// Proposes the class file's own name with .xlsx beside it. The path's extension decides the format
// later, so a name typed without one gets it from the filter chosen, and a typed one wins.
QString ChooseExport(QWidget *parent, const QString &classPath)
{
    QString filter;
    const QFileInfo file(classPath);
    const QString path =
        ChooseFile(parent, Q(design::ExportTitle),
                   file.absoluteDir().filePath(file.completeBaseName() + QStringLiteral(".xlsx")),
                   Q(design::FileFilterExport), true, &filter);
    if (path.isEmpty())
        return {};
    // The filter is recognised by the pattern inside its text, which holds in every language of
    // the caption. Whatever is not csv, pdf or zip becomes xlsx.
    const QString suffix = filter.contains(QStringLiteral("*.csv"))   ? QStringLiteral("csv")
                           : filter.contains(QStringLiteral("*.pdf")) ? QStringLiteral("pdf")
                           : filter.contains(QStringLiteral("*.zip")) ? QStringLiteral("zip")
                                                                      : QStringLiteral("xlsx");
    return WithSuffix(path, suffix);
}

// Compares canonical paths, so a class reached through a symbolic link or a relative path still
// finds its window. A path that does not exist has an empty canonical form and gives nullptr at
// once; otherwise it would match a window whose own file has vanished.
MainWindow *MainWindow::WindowOf(const QString &path)
{
    const QString wanted = QFileInfo(path).canonicalFilePath();
    if (wanted.isEmpty())
        return nullptr;
    for (MainWindow *window : OpenWindows())
        if (QFileInfo(window->file().path()).canonicalFilePath() == wanted)
            return window;
    return nullptr;
}

// A class already open has its window brought to the front instead of a second one made, so one
// process does not show the same file in two windows. A new window is returned unshown and the
// caller shows it; from then on it deletes itself when closed. On failure the result is nullptr
// with *error set, so error must not be null.
MainWindow *MainWindow::Open(const QString &path, QString *error)
{
    if (MainWindow *open = WindowOf(path)) {
        open->show();
        open->raise();
        open->activateWindow();
        return open;
    }
    std::unique_ptr<ClassFile> file = ClassFile::Open(path, error, ClassFile::Access::WriteOrRead);
    if (!file)
        return nullptr;
    // This window knows the fixed sheets only. The file opened for the look at its kind is closed
    // again on return.
    if (file->info().sheet == SheetKind::Scheme) {
        *error = classbook::translate(
                     "tallyfen", "%1 has its own grading scheme; it opens in the scheme window")
                     .arg(path);
        return nullptr;
    }
    return new MainWindow(std::move(file));
}

// Files that no longer exist are left out of the answer but not out of the store, so a class on a
// drive that is absent for now comes back with it. The limit is applied after this sifting, so a
// missing file does not use up a place.
QStringList MainWindow::RecentFiles()
{
    QStringList files;
    for (const QString &f : Settings().value(RecentKey).toStringList())
        if (QFileInfo::exists(f) && !files.contains(f))
            files << f;
    return files.mid(0, design::RecentFiles);
}

// Moves the file to the front without a duplicate: with B, A stored, opening A gives A, B. The
// path is made absolute first, since removeAll compares plain text and the same file under a
// relative path would be listed twice.
void MainWindow::AddRecentFile(const QString &path, const ClassInfo &info)
{
    QSettings settings = Settings();
    QStringList files = settings.value(RecentKey).toStringList();
    const QString absolute = QFileInfo(path).absoluteFilePath();
    files.removeAll(absolute);
    files.prepend(absolute);
    files = files.mid(0, design::RecentFiles);
    settings.setValue(RecentKey, files);
    // Titles are pruned to the files still listed, otherwise the map would grow with each class
    // ever opened. erase returns the next iterator, so the loop advances in one branch only.
    QVariantMap titles = settings.value(RecentTitlesKey).toMap();
    titles[absolute] = RecentTitle(info);
    for (auto it = titles.begin(); it != titles.end();)
        it = files.contains(it.key()) ? std::next(it) : titles.erase(it);
    settings.setValue(RecentTitlesKey, titles);
}

// Opens the settings for one lookup. fillRecentMenu reads the map once and calls the other
// overload for each file instead.
QString MainWindow::RecentLabel(const QString &path)
{
    return RecentLabel(path, Settings().value(RecentTitlesKey).toMap().value(path).toString());
}

QString MainWindow::RecentLabel(const QString &path, const QString &title)
{
    const QString name = QFileInfo(path).fileName();
    return title.isEmpty() ? name : Q(design::RecentEntry).arg(title, name);
}

// Joins the school year, the term and the class name with spaces. Empty parts are removed first,
// as a null QString equals an empty one, so a missing term leaves no double space. A class with
// none of the three gives an empty title, and RecentLabel then shows the file's name.
QString MainWindow::RecentTitle(const ClassInfo &info)
{
    QStringList parts{info.schoolYear.simplified(), info.term.simplified()};
    if (!info.name.simplified().isEmpty())
        parts << Q(design::RecentClass).arg(info.name.simplified());
    parts.removeAll(QString());
    return parts.join(u' ');
}

void MainWindow::buildCentre()
{
    m_model = new RosterModel(*m_file, m_stack, this);
    // m_proxy must stay a RosterFilter: refresh and the find box's handler cast it to one without
    // a check.
    m_proxy = new RosterFilter(*m_model, this);
    m_view = new RosterView(*m_model, this);
    m_view->setModel(m_proxy);
    // Column -1 means no sort, which leaves the students in the file's own order until a header or
    // keepTransferredLast sorts them.
    m_view->sortByColumn(-1, Qt::AscendingOrder);
    for (int c = 0; c < m_model->columnCount(); ++c) {
        const ColumnRole role = m_model->column(c).role;
        m_view->setColumnWidth(c, role == ColumnRole::Comment ? design::CommentColumnWidth
                                  : role == ColumnRole::Name  ? design::NameColumnWidth
                                  : role == ColumnRole::Seat || role == ColumnRole::Number
                                      ? design::IdentityColumnWidth
                                      : design::ScoreColumnWidth);
    }

    m_find = new QLineEdit(this);
    m_find->setPlaceholderText(Q(design::FindPrompt));
    m_find->setAccessibleName(Q(design::FindName));
    // The clear button shows only once the box holds text, and the style looks its icon up in
    // the icon theme, a tenth of the window's start-up: it comes after the first paint.
    runtime::AfterFirstPaint(m_find, [find = m_find] { find->setClearButtonEnabled(true); });
    auto *bar = new QToolBar(Q(design::FindName), this);
    bar->setAccessibleName(Q(design::FindName));
    bar->setMovable(false);
    bar->addWidget(m_find);
    addToolBar(bar);
    setCentralWidget(m_view);
}

void MainWindow::buildDocks()
{
    m_sheet = new SheetPane(*m_file, m_stack, this);
    const auto features = QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable |
                          QDockWidget::DockWidgetClosable;
    m_sheetDock = new QDockWidget(Q(design::SheetDockTitle), this);
    m_sheetDock->setObjectName(QStringLiteral("sheetDock"));
    m_sheetDock->setAccessibleName(Q(design::SheetDockTitle));
    m_sheetDock->setFeatures(features);
    m_sheetDock->setWidget(m_sheet);
    addDockWidget(Qt::BottomDockWidgetArea, m_sheetDock);

    m_stats = new StatsPanel(this);
    m_statsDock = new QDockWidget(Q(design::StatsName), this);
    m_statsDock->setObjectName(QStringLiteral("statsDock"));
    m_statsDock->setAccessibleName(Q(design::StatsName));
    m_statsDock->setFeatures(features);
    // The figures and the chart scroll where a small screen leaves the dock too little height.
    auto *statsScroll = new QScrollArea(this);
    statsScroll->setWidgetResizable(true);
    statsScroll->setFrameShape(QFrame::NoFrame);
    statsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    statsScroll->setWidget(m_stats);
    // Sideways scrolling is off, so the area is kept wide enough for the panel and the vertical
    // bar together.
    statsScroll->setMinimumWidth(m_stats->sizeHint().width() +
                                 statsScroll->verticalScrollBar()->sizeHint().width());
    m_statsDock->setWidget(statsScroll);
    addDockWidget(Qt::RightDockWidgetArea, m_statsDock);
}

// Builds the menus from two tables, so a new command needs a row in design::Commands and a case in
// run(). Undo, redo, sort, the recent files and the window list are wired here instead, and run()
// has nothing to do for them. Each action is filed in m_actions under its command, where run() and
// updateViewActions look it up.
void MainWindow::buildActions()
{
    std::map<design::Menu, QMenu *> menus;
    for (const design::MenuDesign &m : design::Menus) {
        QMenu *menu = menuBar()->addMenu(Q(m.caption));
        menu->setAccessibleName(Q(m.accessibleName));
        menus[m.menu] = menu;
    }
    for (const design::CommandDesign &c : design::Commands) {
        QMenu *menu = menus[c.menu];
        if (c.separatorBefore)
            menu->addSeparator();
        QAction *action = nullptr;
        if (c.command == design::Command::Undo || c.command == design::Command::Redo) {
            // The stack's own actions keep their names and states; their trigger goes through
            // Undo() and Redo(), which take a step the file refused back.
            const bool undo = c.command == design::Command::Undo;
            action = undo ? m_stack.createUndoAction(this, Q(c.caption))
                          : m_stack.createRedoAction(this, Q(c.caption));
            // Without this cut the stack's own slot would run as well, and one click would take
            // two steps.
            disconnect(action, &QAction::triggered, &m_stack, nullptr);
            connect(action, &QAction::triggered, this, [this, undo] {
                // A change still waiting in the sheet becomes a step first, so undo works on what
                // the user sees. The flag is cleared because a write that is not cancelled need
                // not touch it, and an old cancellation would be reported again.
                m_sheet->flush();
                m_writeCancelled = false;
                if (!(undo ? Undo(m_stack) : Redo(m_stack)) && m_writeCancelled)
                    statusBar()->showMessage(
                        StepCancelled(undo ? WriteKind::Undo : WriteKind::Redo));
            });
        } else if (c.command == design::Command::Sort) {
            m_sort = menu->addMenu(Q(c.caption));
            m_sort->setAccessibleName(QString(Q(c.caption)).remove(QStringLiteral("(&O)")));
            action = m_sort->menuAction();
        } else if (c.command == design::Command::Windows) {
            // Its place in the menu: the open classes are listed after it when it opens.
            m_windowMenu = menu;
            // A hidden marker in the menu. fillWindowMenu treats whatever stands after it as the
            // old window list and deletes it, so a command placed behind it would vanish when the
            // menu first opens.
            action = new QAction(Q(c.caption), this);
            action->setVisible(false);
            connect(menu, &QMenu::aboutToShow, this, &MainWindow::fillWindowMenu);
        } else if (c.command == design::Command::Recent) {
            m_recent = menu->addMenu(Q(c.caption));
            m_recent->setAccessibleName(QString(Q(c.caption)).remove(QStringLiteral("(&R)")));
            action = m_recent->menuAction();
            connect(m_recent, &QMenu::aboutToShow, this, &MainWindow::fillRecentMenu);
        } else {
            action = new QAction(Q(c.caption), this);
            const design::Command command = c.command;
            connect(action, &QAction::triggered, this, [this, command] { run(command); });
        }
        action->setShortcuts(KeysOf(c));
        action->setStatusTip(Q(c.statusTip));
        action->setCheckable(c.checkable);
        // addMenu has already put these two submenus in place; adding their actions again would
        // move them.
        if (c.command != design::Command::Recent && c.command != design::Command::Sort)
            menu->addAction(action);
        if (c.command == design::Command::Windows)
            m_windowsStart = action;
        m_actions[c.command] = action;
    }
    // Both submenus get their entries now: the sort keys have to work before a menu is ever
    // opened. The recent list is filled again each time it is about to show.
    fillRecentMenu();
    fillSortMenu();
    // The view's toggles follow the docks, however they were shown, hidden or floated.
    for (QDockWidget *dock : {m_sheetDock, m_statsDock}) {
        connect(dock, &QDockWidget::visibilityChanged, this, &MainWindow::updateViewActions);
        connect(dock, &QDockWidget::topLevelChanged, this, [this, dock](bool floating) {
            if (floating)
                fitFloating(dock);
            updateViewActions();
        });
    }
    updateViewActions();
}

// One list for the whole process, in the order the windows were opened. It does not own them: the
// constructor adds a window and the destructor takes it out, so an entry is valid as long as it is
// listed.
QList<MainWindow *> &MainWindow::OpenWindows()
{
    static QList<MainWindow *> windows;
    return windows;
}

void MainWindow::fillWindowMenu()
{
    const QList<QAction *> all = m_windowMenu->actions();
    // actions() gave a copy of the list, so deleting while walking it is fine. If the marker
    // stands at index 3, entries from 4 on go; if it is not found, indexOf gives -1, i starts at 0
    // and the loop does not run.
    for (int i = int(all.indexOf(m_windowsStart)) + 1; i > 0 && i < all.size(); ++i)
        delete all[i];
    const QList<MainWindow *> &windows = OpenWindows();
    for (int i = 0; i < windows.size(); ++i) {
        MainWindow *w = windows[i];
        QString text = RecentLabel(w->m_file->path(), RecentTitle(w->m_file->info()));
        // A single & in a class name would be taken as a menu key and swallowed. Doubling comes
        // before the digit's own & is put in front.
        text.replace(u'&', QStringLiteral("&&"));
        // Windows one to nine get their digit as the menu key; a tenth would need two characters
        // and goes without.
        if (i < 9)
            text = QStringLiteral("&%1 %2").arg(i + 1).arg(text);
        QAction *a = m_windowMenu->addAction(text);
        a->setCheckable(true);
        a->setChecked(w == this);
        a->setStatusTip(w->m_file->path());
        // The window may have been closed since the menu was filled, so the pointer is looked up
        // among the open ones before it is used.
        connect(a, &QAction::triggered, this, [w] {
            if (!OpenWindows().contains(w))
                return;
            w->show();
            w->raise();
            w->activateWindow();
        });
    }
}

// The dialog borrows the files of the open windows. Those files belong to the windows, which must
// outlive the exec below. Only this window's pending change is flushed here.
void MainWindow::showAllClasses()
{
    m_sheet->flush();
    std::vector<const ClassFile *> open;
    for (const MainWindow *w : OpenWindows())
        open.push_back(w->m_file.get());
    AllClassesDialog dialog(open, RecentFiles(), this);
    dialog.exec();
}

void MainWindow::cycleWindow(int step)
{
    const QList<MainWindow *> &windows = OpenWindows();
    const int n = int(windows.size());
    const int at = int(windows.indexOf(this));
    if (n < 2 || at < 0)
        return;
    // The second + n keeps the index from going negative, as % keeps the sign in C++. From window
    // 0 of 3 with step -1: -1 % 3 is -1, plus 3 is 2, the last window.
    MainWindow *next = windows[((at + step) % n + n) % n];
    next->show();
    next->raise();
    next->activateWindow();
}

// Needs the model's columns, so it runs after buildCentre. The first two entries sort by the
// column under the cursor, the rest by a fixed column, with the direction turned on a second
// choice.
void MainWindow::fillSortMenu()
{
    m_sort->clear();
    QAction *up = m_sort->addAction(Q(design::SortAscending));
    up->setShortcut(QKeySequence(QString::fromLatin1(design::SortAscendingKey)));
    connect(up, &QAction::triggered, this, [this] { sortByCurrent(Qt::AscendingOrder); });
    QAction *down = m_sort->addAction(Q(design::SortDescending));
    down->setShortcut(QKeySequence(QString::fromLatin1(design::SortDescendingKey)));
    connect(down, &QAction::triggered, this, [this] { sortByCurrent(Qt::DescendingOrder); });
    // The actions live on the window too, so their keys work with the menu closed.
    addAction(up);
    addAction(down);
    m_sort->addSeparator();
    for (int c = 0; c < m_model->columnCount(); ++c) {
        QAction *a = m_sort->addAction(Q(design::SortByColumn).arg(m_model->column(c).header));
        connect(a, &QAction::triggered, this, [this, c] {
            // Again on the column it is sorted by: the other way round.
            const QHeaderView *h = m_view->horizontalHeader();
            const bool again =
                h->sortIndicatorSection() == c && h->sortIndicatorOrder() == Qt::AscendingOrder;
            m_view->sortByColumn(c, again ? Qt::DescendingOrder : Qt::AscendingOrder);
        });
    }
}

// Remembers the student by id, because row numbers mean nothing once the order changes. Without a
// current cell it sorts by name and id stays 0, which skips the search. Sorting also fetches the
// rows not loaded yet, through the handler in connectAll, so the loop then sees them as well.
void MainWindow::sortByCurrent(Qt::SortOrder order)
{
    const QModelIndex current = m_view->currentIndex();
    const int column = current.isValid() ? current.column() : NameColumn;
    const StudentId id = current.isValid() ? current.data(RosterModel::IdRole).toLongLong() : 0;
    m_view->sortByColumn(column, order);
    // The cursor stays on the student it was on.
    for (int row = 0; id != 0 && row < m_proxy->rowCount(); ++row) {
        const QModelIndex at = m_proxy->index(row, column);
        if (at.data(RosterModel::IdRole).toLongLong() == id) {
            m_view->setCurrentIndex(at);
            m_view->scrollTo(at);
            break;
        }
    }
}

// Brings the three check marks in line with the docks. The blockers keep setChecked from telling
// listeners of a change no user made. isHidden is asked rather than isVisible, since before the
// window is first shown no dock is visible although it is not hidden either.
void MainWindow::updateViewActions()
{
    const QSignalBlocker a(m_actions[design::Command::ShowSheet]);
    const QSignalBlocker b(m_actions[design::Command::FloatSheet]);
    const QSignalBlocker c(m_actions[design::Command::ShowStats]);
    m_actions[design::Command::ShowSheet]->setChecked(!m_sheetDock->isHidden());
    m_actions[design::Command::FloatSheet]->setChecked(m_sheetDock->isFloating());
    m_actions[design::Command::ShowStats]->setChecked(!m_statsDock->isHidden());
}

void MainWindow::fitFloating(QDockWidget *dock)
{
    const QScreen *screen = this->screen();
    if (!screen)
        return;
    const QRect free = screen->availableGeometry();
    const QSize size = FitToScreen(dock->sizeHint(), free);
    dock->resize(size);
    QRect frame(dock->pos(), size);
    // Keeps the frame inside the free area: with free running from 0 to 999 and a width of 400,
    // the left edge is held between 0 and 599. The size was fitted first so that the upper bound
    // does not fall below the lower one.
    frame.moveLeft(std::clamp(frame.left(), free.left(), free.right() - size.width()));
    frame.moveTop(std::clamp(frame.top(), free.top(), free.bottom() - size.height()));
    dock->move(frame.topLeft());
}

// The order here is the order in which cyclePane goes round. Docks that are hidden are left out,
// so cycling does not bring back what the user closed.
QList<QWidget *> MainWindow::panes() const
{
    QList<QWidget *> list{m_view, m_find};
    if (!m_sheetDock->isHidden())
        list << m_sheet;
    if (!m_statsDock->isHidden())
        list << m_stats;
    return list;
}

// Hidden docks are shown again when asked for by name, unlike in cyclePane, which is given visible
// ones. The roster gets a current cell if it has none, as keys in a table without one would have
// nothing to act on.
void MainWindow::focusPane(QWidget *pane)
{
    if (pane == m_view) {
        if (!m_view->currentIndex().isValid() && m_proxy->rowCount() > 0)
            m_view->setCurrentIndex(m_proxy->index(0, NameColumn + 1));
        m_view->setFocus(Qt::ShortcutFocusReason);
    } else if (pane == m_find) {
        findStudent();
    } else if (pane == m_sheet) {
        m_sheetDock->show();
        m_sheetDock->raise();
        // A floating dock is a window of its own, and focus inside it has no effect until that
        // window is active.
        if (m_sheetDock->isFloating())
            m_sheetDock->activateWindow();
        // With no field to take the focus, as can happen when no student is shown, the dock itself
        // takes it so that the key press still leads somewhere.
        if (!m_sheet->focusFirstField())
            m_sheetDock->setFocus(Qt::ShortcutFocusReason);
    } else if (pane == m_stats) {
        m_statsDock->show();
        m_statsDock->raise();
        if (m_statsDock->isFloating())
            m_statsDock->activateWindow();
        m_stats->focusFirstFigure();
    }
}

void MainWindow::cyclePane(int step)
{
    const QList<QWidget *> list = panes();
    QWidget *focus = QApplication::focusWidget();
    int at = -1;
    // The focus is often on a child, such as a cell's editor or a field of the sheet, so the pane
    // that contains it counts as the current one.
    for (int i = 0; i < list.size(); ++i)
        if (focus && (focus == list[i] || list[i]->isAncestorOf(focus)))
            at = i;
    // An editor open in a cell is the roster's: leaving it ends the cell as Tab would.
    const int n = int(list.size());
    // With four panes, stepping on from index 3 gives 4 % 4 = 0, the roster; stepping back from 0
    // gives (-1 + 4) % 4 = 3. If the focus is in none of them the round starts at the roster.
    focusPane(list[at < 0 ? 0 : ((at + step) % n + n) % n]);
}

void MainWindow::connectAll()
{
    connect(m_model, &RosterModel::statsChanged, this, &MainWindow::refresh);
    connect(m_model, &RosterModel::editFailed, this, &MainWindow::showError);
    connect(m_view, &RosterView::editFailed, this, &MainWindow::showError);
    connect(m_view, &RosterView::said, this, &MainWindow::showError);
    connect(m_sheet, &SheetPane::editFailed, this, &MainWindow::showError);
    // The selection model belongs to the model set on the view, so a later setModel would leave
    // this connection on the old one.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &MainWindow::currentChanged);
    // A reset drops the current index without a currentChanged from the selection model, so the
    // sheet would go on showing a student who may no longer be there.
    connect(m_proxy, &QAbstractItemModel::modelReset, this, &MainWindow::currentChanged);
    connect(m_find, &QLineEdit::textChanged, this, [this](const QString &text) {
        // Text typed before the window's first paint brings the clear button in at once.
        if (!text.isEmpty())
            m_find->setClearButtonEnabled(true);
        // The filter is set before the count below is taken, so rowCount already gives the
        // matches.
        static_cast<RosterFilter *>(m_proxy)->setFindText(text);
        // How many match, said by the find box and shown below.
        const QString found =
            text.trimmed().isEmpty() ? QString() : Q(design::StatusFound).arg(m_proxy->rowCount());
        m_find->setAccessibleDescription(found);
        statusBar()->showMessage(
            found.isEmpty() ? Q(design::StatusStudents).arg(m_file->students().size()) : found);
    });
    // A sort is over every student, not only the rows the view has fetched so far.
    connect(m_view->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
            [this](int section, Qt::SortOrder order) {
                if (!m_model->canFetchMore({}))
                    return;
                m_model->fetchAll();
                // The header's own sort ran over the rows fetched so far. Once the others are in,
                // the same sort is applied again over the full set; when nothing is left to fetch
                // the handler returns above and the first sort stands.
                m_proxy->sort(section, order);
            });
    // A change of the class's name, year or term has to reach the window title even if no total
    // changes with it.
    connect(m_file.get(), &ClassFile::Changed, this, [this](const ChangeSet &changes) {
        if (changes.infoChanged)
            refresh();
    });
}

// Carries out the commands that buildActions connected here. Failures are shown in the status bar
// or a message by each branch or the method it calls.
void MainWindow::run(design::Command command)
{
    switch (command) {
    case design::Command::NewClass:
        return newClass();
    case design::Command::Open:
        return openClass();
    case design::Command::Import:
        return importClass();
    case design::Command::Export:
        return exportClass();
    case design::Command::Print:
        return printClass();
    case design::Command::Quit:
        close();
        return;
    case design::Command::AddStudent: {
        QString error;
        if (!addStudent(&error))
            showError(error);
        return;
    }
    case design::Command::RemoveStudents:
        return askRemoveStudents();
    case design::Command::Transfer: {
        QString error;
        if (!transferStudents(m_view->selectedStudents(), &error))
            showError(error);
        return;
    }
    case design::Command::ClassSettings:
        return editSettings();
    case design::Command::InsertPhrase:
        return choosePhrase();
    case design::Command::CopyColumn:
        return copyColumn();
    case design::Command::PrintPairs:
        return printClass(CardLayout::Pair);
    case design::Command::PrintOverview:
        return printOverview();
    case design::Command::Find:
        return findStudent();
    case design::Command::Help:
        return showHelp();
    case design::Command::About:
        return showAbout();
    case design::Command::SaveAs:
        return askSaveAs();
    case design::Command::ShowSheet:
        // The action is checkable and has already flipped when triggered arrives, so its state is
        // the wanted one, not the old one.
        m_sheetDock->setVisible(m_actions[command]->isChecked());
        if (m_sheetDock->isVisible())
            m_sheetDock->raise();
        return;
    case design::Command::FloatSheet:
        m_sheetDock->show();
        m_sheetDock->setFloating(m_actions[command]->isChecked());
        return;
    case design::Command::ShowStats:
        m_statsDock->setVisible(m_actions[command]->isChecked());
        return;
    case design::Command::GoToRoster:
        return focusPane(m_view);
    case design::Command::GoToSheet:
        return focusPane(m_sheet);
    case design::Command::GoToStats:
        return focusPane(m_stats);
    case design::Command::NextPane:
        return cyclePane(1);
    case design::Command::PreviousPane:
        return cyclePane(-1);
    case design::Command::AllClasses:
        return showAllClasses();
    case design::Command::NextWindow:
        return cycleWindow(1);
    case design::Command::PreviousWindow:
        return cycleWindow(-1);
    // These have their own connections or submenus from buildActions; the empty cases keep the
    // switch complete, so that a compiler can warn of a command added without one.
    case design::Command::Windows:
    case design::Command::Sort:
    case design::Command::Recent:
    case design::Command::Undo:
    case design::Command::Redo:
        return;
    }
}

// Runs after each change of the figures and of the class's information. It sets the titles and the
// statistics, then picks one message for the status bar: the new total of the current student,
// else the number found, else the number of students, with the marks for doubtful input added at
// the end.
void MainWindow::refresh()
{
    const QString title = ClassTitle(m_file->info());
    const QString fileName = QFileInfo(m_file->path()).fileName();
    const QString caption = title.isEmpty() ? Q(design::TitleFormatNoClass).arg(fileName)
                                            : Q(design::TitleFormat).arg(title, fileName);
    setWindowTitle(m_file->writable() ? caption : Q(design::ReadOnlyTitle).arg(caption));
    setWindowFilePath(m_file->path());
    m_stats->setStats(m_model->stats(), m_model->classSize());
    // The total of the student under the cursor, once each time it changes; else the count.
    // Either is followed by the scores that look like typos and weights that do not add up.
    QString marks;
    if (m_model->outOfRange() > 0)
        marks += Q(design::StatusOutOfRange).arg(m_model->outOfRange());
    if (m_model->notNumbers() > 0)
        marks += Q(design::StatusNotNumber).arg(m_model->notNumbers());
    // The sheet still computes with such weights, so this is a notice and not an error.
    if (const double sum = m_model->weightSum(); sum != 100)
        marks += QStringLiteral("；") + Q(design::WeightsSum).arg(runtime::P(sum));
    QString total;
    const StudentId id = currentTotal(&total);
    // Announces only when the same student's total changed: for student 7, "81" turning into "84"
    // is told, while moving to student 8 with "84" is not, as the id differs from the remembered
    // one. The comparison has to come before the two assignments below, which set the baseline for
    // the next call.
    const bool announce = id != 0 && id == m_totalStudent && total != m_totalText;
    m_totalStudent = id;
    m_totalText = total;
    if (announce) {
        const Student *s = m_file->student(id);
        // The header of the sheet's last column is taken as the name of the total, so the message
        // relies on that column staying last.
        const std::vector<Column> &columns = ColumnsOf(m_file->info().sheet);
        statusBar()->showMessage(
            Q(design::StatusTotal).arg(s ? s->name : QString(), columns.back().header, total) +
            marks);
    } else if (!static_cast<RosterFilter *>(m_proxy)->findText().isEmpty()) {
        statusBar()->showMessage(Q(design::StatusFound).arg(m_proxy->rowCount()) + marks);
    } else {
        statusBar()->showMessage(Q(design::StatusStudents).arg(m_file->students().size()) + marks);
    }
}

// The way from this window's commands to the undo stack. Whatever the sheet has pending is flushed
// first and so comes before this batch in the undo order. False means the batch was not applied,
// with *error set or, after a cancelled write, m_writeCancelled.
bool MainWindow::push(const Batch &batch, const QString &name, QString *error)
{
    m_sheet->flush();
    const auto reporter = [this](const QString &m) { showError(m); };
    return PushBatch(m_stack, *m_file, batch, name, reporter, error);
}

// Also used for plain news, such as a copied column. A message is often the first sign that the
// file has gone, so the file is checked here without waiting for the timer. checkFile then puts
// its own message over this one.
void MainWindow::showError(const QString &message)
{
    statusBar()->showMessage(message);
    if (!m_goneSaid && m_file->writable() && !m_file->stillThere())
        checkFile();
}

// Called each second by the timer and from showError. A window that may only read is not checked,
// as it has nothing to lose by a write.
void MainWindow::checkFile()
{
    if (m_goneSaid || !m_file->writable() || m_file->stillThere())
        return;
    // Set before the box opens: open() returns at once and the timer keeps running, so without the
    // flag a new box would come every second.
    m_goneSaid = true;
    const QString message = ClassFile::Gone(m_file->path());
    statusBar()->showMessage(message);
    auto *box = new QMessageBox(QMessageBox::Warning, Q(design::GoneTitle), message,
                                QMessageBox::Close, this);
    box->setObjectName(QStringLiteral("goneMessage"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *save = box->addButton(Q(design::SaveAsButton), QMessageBox::AcceptRole);
    connect(save, &QPushButton::clicked, this, &MainWindow::askSaveAs);
    // Window-modal and not waited for, so the caller is not held up; the box deletes itself when
    // closed.
    box->open();
}

// Writes the class to a new file and carries on in a new window over it. A cancelled choice or a
// failed copy leaves this window as it is.
void MainWindow::askSaveAs()
{
    m_sheet->flush();
    QString path = ChooseFile(this, Q(design::SaveAsTitle), QDir::homePath(),
                              Q(design::FileFilterClass), true);
    if (path.isEmpty())
        return;
    path = WithSuffix(path, QString::fromLatin1(design::ClassSuffix));
    QString error;
    MainWindow *w = saveAs(path, &error);
    if (!w) {
        QMessageBox::warning(this, Q(design::SaveAsTitle), error);
        return;
    }
    // Shown before this one closes, since Qt by default ends the application when its last visible
    // window is closed.
    w->show();
    close();
}

// Builds the copy from what is in memory, so it works even when the original file has vanished.
// The students go in as one batch by seat, followed by a text still being typed. The new window is
// returned unshown; on failure the result is nullptr and the unfinished file is removed.
MainWindow *MainWindow::saveAs(const QString &path, QString *error)
{
    std::unique_ptr<ClassFile> copy =
        ClassFile::Create(path, m_file->info(), m_file->settings(), error);
    if (!copy)
        return nullptr;
    Batch all;
    // The old ids in the order of insertion. The copy gives out ids of its own, so this list is
    // the link between a student here and the same one there.
    std::vector<StudentId> from;
    for (Student s : StudentsBySeat(*m_file)) {
        from.push_back(s.id);
        s.id = 0;
        all.inserts.push_back(std::move(s));
    }
    // A text still in the cell's editor, never written, goes with the class.
    Batch back;
    // back receives the batch that would undo the inserts, and its removes are therefore the new
    // ids. They are read below in the order of the inserts.
    bool written = copy->apply(all, &back, error);
    const QLineEdit *editor = nullptr;
    // The editor is a child of the view's viewport, and only one with text not yet written counts.
    // The file column is checked as well, as a computed column has no place in the file to write
    // to.
    for (const QLineEdit *e : m_view->viewport()->findChildren<QLineEdit *>())
        if (RosterDelegate::IsUnsaved(e))
            editor = e;
    const QModelIndex at = m_view->sourceIndex(RosterDelegate::EditorIndex(editor));
    if (written && editor && at.isValid() && m_model->fileColumn(at.column()) >= 0) {
        // Goes from the edited row to the old id, from there to its position, and on to the new
        // id: an editor on the student at from[2] writes to back.removes[2]. The size check guards
        // that last step.
        const auto it = std::find(from.begin(), from.end(), m_model->idAt(at.row()));
        if (it != from.end() && std::size_t(it - from.begin()) < back.removes.size()) {
            Batch typed;
            typed.cells.push_back({back.removes[it - from.begin()],
                                   m_model->fileColumn(at.column()), editor->text()});
            written = copy->apply(typed, nullptr, error);
        }
    }
    if (!written) {
        // The connection is closed first, so that no open file is deleted.
        copy.reset();
        QFile::remove(path);
        return nullptr;
    }
    return new MainWindow(std::move(copy));
}

// Gives the id and the total of the student under the cursor, or 0 and an empty text when there is
// none or the student has no row in the model. total must not be null.
StudentId MainWindow::currentTotal(QString *total) const
{
    const QModelIndex current = m_view->currentIndex();
    const StudentId id = current.isValid() ? current.data(RosterModel::IdRole).toLongLong() : 0;
    const int row = id ? m_model->rowOf(id) : -1;
    *total = row >= 0 ? WithoutSignSlot(TotalOf(m_file->info().sheet, m_model->resultsOf(row)))
                      : QString();
    return row >= 0 ? id : 0;
}

// Takes the new student's total as the baseline without saying it, so the next refresh speaks up
// only if an edit changes it. The sheet gets id 0 when no student is current.
void MainWindow::currentChanged()
{
    const QModelIndex current = m_view->currentIndex();
    // A student the cursor comes to is announced when the total changes, not before.
    m_totalStudent = currentTotal(&m_totalText);
    m_sheet->showStudent(current.isValid() ? current.data(RosterModel::IdRole).toLongLong() : 0);
}

void MainWindow::fillRecentMenu()
{
    m_recent->clear();
    const QStringList files = RecentFiles();
    const QVariantMap titles = Settings().value(RecentTitlesKey).toMap();
    for (int i = 0; i < files.size(); ++i) {
        const QString &f = files[i];
        // 1 to 9 choose by key; the file's name beside its class tells two classes apart.
        QString text = RecentLabel(f, titles.value(f).toString());
        text.replace(u'&', QStringLiteral("&&"));
        if (i < 9)
            text = QStringLiteral("&%1 %2").arg(i + 1).arg(text);
        QAction *a = m_recent->addAction(text);
        a->setStatusTip(f);
        // The path is captured by value, since the list it comes from ends with this method while
        // the action lives on.
        connect(a, &QAction::triggered, this, [this, f] { openRecent(f); });
    }
    if (files.isEmpty())
        m_recent->addAction(Q(design::RecentEmpty))->setEnabled(false);
}

void MainWindow::openRecent(const QString &path)
{
    QString error;
    // An empty error with no window means that the user cancelled, which needs no message.
    if (QMainWindow *w = OpenClassWindow(path, &error))
        w->show();
    else if (!error.isEmpty())
        QMessageBox::warning(this, Q(design::ErrorTitle), error);
}

void MainWindow::newClass()
{
    if (QMainWindow *w = NewClassWindow(this))
        w->show();
}

void MainWindow::openClass()
{
    const QString path =
        ChooseFile(this, Q(design::OpenTitle), QFileInfo(m_file->path()).absolutePath(),
                   Q(design::FileFilterClass), false);
    if (!path.isEmpty())
        openRecent(path);
}

namespace {

// What an import does, for the preview and the summary after it.
QString PlanText(const ClassFile &file, const ImportSummary &counts,
                 const std::vector<StudentId> &leaving)
{
    QString text = Q(design::ImportSummary)
                       .arg(counts.added)
                       .arg(counts.updated)
                       .arg(counts.moved)
                       .arg(counts.same);
    // Names the students marked as leaving with the seat they hold in the file now, so the text
    // has to be made before the batch is applied. An id no longer in the file is passed over.
    QStringList names;
    for (const StudentId id : leaving)
        if (const Student *s = file.student(id))
            names << Q(QT_TRANSLATE_NOOP("tallyfen", "seat %1 %2")).arg(s->seat).arg(s->name);
    if (!names.isEmpty())
        text += u'\n' + Q(design::ImportLeaving).arg(names.join(QStringLiteral("、")));
    for (const QString &change : std::as_const(counts.changes))
        text += u'\n' + change;
    for (const QString &note : {counts.note, counts.recomputed})
        if (!note.isEmpty())
            text += u'\n' + note;
    return text;
}

} // namespace

// Works out the batch on a thread of its own and changes nothing in the file. The work holds
// references to the caller's batch, counts and error, so it must not be run with abandon: as it
// is, RunLong comes back only after the work has ended. On Failed, *error says why and counts may
// name the students who hold the seats in question.
LongRun MainWindow::planImport(const QString &path, const std::vector<StudentId> &leaving,
                               Batch *batch, ImportSummary *counts, QString *error)
{
    const ClassFile &file = *m_file;
    return RunLong(this,
                   classbook::translate("tallyfen", "Reading %1…").arg(QFileInfo(path).fileName()),
                   [&](const StreamControl &control) {
                       const bool planned =
                           IsOneRoster(path) ? PlanOneRosterImport(file, path, batch, counts, error)
                                             : PlanClassImport(file, path, QString(), batch, counts,
                                                               error, leaving);
                       // A plan finished after 取消 is dropped all the same.
                       return planned && !*control.cancel;
                   });
}

bool MainWindow::applyImport(const QString &path, const Batch &batch, const ImportSummary &counts,
                             const std::vector<StudentId> &leaving, QString *summary,
                             QString *error)
{
    const QString name = QFileInfo(path).fileName();
    // Made before the push, while the file still holds the students as the plan found them. It
    // reaches the caller only if the push succeeds.
    const QString text = PlanText(*m_file, counts, leaving);
    // Cleared for this push, so that below it tells a cancelled write from a refused one; both
    // come back as false.
    m_writeCancelled = false;
    if (!push(batch,
              leaving.empty() ? Q(design::StepImport).arg(name)
                              : Q(design::StepImportLeaving).arg(name).arg(leaving.size()),
              error)) {
        if (m_writeCancelled)
            *error = ImportCancelled();
        return false;
    }
    *summary = text;
    keepTransferredLast();
    return true;
}

// Plans and applies in one go, without a preview or a question. False comes with *error set in
// both the cancelled and the failed case. A caller should flush the sheet first, as the plan
// compares the file's present content with the import.
bool MainWindow::importFile(const QString &path, QString *summary, QString *error,
                            const std::vector<StudentId> &leaving)
{
    Batch batch;
    ImportSummary counts;
    switch (planImport(path, leaving, &batch, &counts, error)) {
    case LongRun::Done:
        return applyImport(path, batch, counts, leaving, summary, error);
    case LongRun::Cancelled:
        *error = ImportCancelled();
        return false;
    case LongRun::Failed:
        break;
    }
    return false;
}

void MainWindow::keepTransferredLast()
{
    // In the file's own order a student 轉出 would stay where they sat: the roster is sorted
    // by seat instead, which puts them after the others.
    if (m_proxy->sortColumn() >= 0 ||
        std::none_of(m_file->students().begin(), m_file->students().end(),
                     [](const Student &s) { return s.transferred; }))
        return;
    // A sort the user has already chosen is left alone, and a class with no transferred student
    // keeps the file's order.
    m_view->sortByColumn(0, Qt::AscendingOrder);
}

// Plans, shows what would change and applies it on consent. When a plan is refused because of
// students who may have left, the user can mark them as leaving and the loop plans again with the
// longer list. The other outcomes all leave the loop: cancelled, refused for good, declined,
// failed or done.
void MainWindow::importWithPreview(const QString &path)
{
    m_sheet->flush();
    const QString name = QFileInfo(path).fileName();
    std::vector<StudentId> leaving;
    for (;;) {
        // New for each round, so nothing of a refused plan gets into the next one.
        Batch batch;
        ImportSummary counts;
        QString error;
        const LongRun planned = planImport(path, leaving, &batch, &counts, &error);
        if (planned == LongRun::Cancelled) {
            statusBar()->showMessage(ImportCancelled());
            return;
        }
        if (planned == LongRun::Failed) {
            QMessageBox refused(QMessageBox::Warning, Q(design::ImportTitle), error,
                                QMessageBox::Cancel, this);
            QPushButton *mark = nullptr;
            // The extra button is offered only when the plan named students whose leaving could
            // settle the matter; otherwise mark stays null and the refusal is final.
            if (!counts.holders.empty()) {
                QStringList names;
                for (const StudentId id : counts.holders)
                    if (const Student *s = m_file->student(id))
                        names << Q(QT_TRANSLATE_NOOP("tallyfen", "seat %1 %2"))
                                     .arg(s->seat)
                                     .arg(s->name);
                mark = refused.addButton(
                    Q(design::ImportMarkLeaving).arg(names.join(QStringLiteral("、"))),
                    QMessageBox::AcceptRole);
            }
            refused.exec();
            if (!mark || refused.clickedButton() != mark)
                return;
            // The list grows from round to round: two students marked at first and one more after
            // the second refusal make three for the third plan.
            leaving.insert(leaving.end(), counts.holders.begin(), counts.holders.end());
            continue;
        }
        QMessageBox preview(QMessageBox::Question, Q(design::ImportPreviewTitle).arg(name),
                            PlanText(*m_file, counts, leaving), QMessageBox::Cancel, this);
        QPushButton *confirm = preview.addButton(Q(design::ImportConfirm), QMessageBox::AcceptRole);
        // The batch shown here is the very one applied below; it is not planned a second time, so
        // the preview and the result agree.
        preview.setDefaultButton(confirm);
        preview.exec();
        if (preview.clickedButton() != confirm)
            return;
        QString summary;
        if (!applyImport(path, batch, counts, leaving, &summary, &error)) {
            ReportImport(this, false, summary, error);
            return;
        }
        // The preview has already shown the full text, so its first line is enough.
        statusBar()->showMessage(summary.section(u'\n', 0, 0));
        return;
    }
}

void MainWindow::importClass()
{
    const QString path =
        ChooseFile(this, Q(design::ImportTitle), QFileInfo(m_file->path()).absolutePath(),
                   Q(design::FileFilterImport), false);
    if (path.isEmpty())
        return;
    // A file of a single roster goes in directly and is reported afterwards; other files get a
    // preview first.
    if (!IsOneRoster(path)) {
        importWithPreview(path);
        return;
    }
    QString summary, error;
    m_sheet->flush();
    const bool imported = importFile(path, &summary, &error);
    ReportImport(this, imported, summary, error);
}

void MainWindow::exportClass()
{
    const QString path = ChooseExport(this, m_file->path());
    if (path.isEmpty())
        return;
    // Flushed after the dialogs and just before the export, so a change waiting in the sheet is in
    // the file that is read.
    m_sheet->flush();
    ExportWithProgress(this, *m_file, path);
}

// Paints the cards onto the device it is given, for the preview and for the print alike. The
// students are copied first, so the painting works on its own list. Returns false with *error set
// when there is nobody to print.
bool MainWindow::paintReportCards(QPagedPaintDevice *device, bool selectedOnly, QString *error,
                                  CardLayout layout, const StreamControl &control) const
{
    // Declared before the guard that refers to it: locals are destroyed in reverse order, so the
    // guard runs while the vector still exists.
    std::vector<Student> students;
    // A whole class is copied and freed aside while the window keeps painting.
    const auto release = qScopeGuard(
        [&] { WorkAside(control, 0, 0, [&] { std::vector<Student>().swap(students); }); });
    if (selectedOnly) {
        // A selection is taken as it is, transferred students included if they were picked. The
        // whole class comes from StudentsOnReportCards, which leaves them out.
        for (const StudentId id : m_view->selectedStudents())
            if (const Student *s = m_file->student(id))
                students.push_back(*s);
    } else {
        WorkAside(control, 0, 0, [&] { students = StudentsOnReportCards(*m_file); });
    }
    if (students.empty()) {
        *error = Q(design::NoStudents);
        return false;
    }
    ReportOptions options;
    options.school = m_file->school();
    options.layout = layout;
    options.control = control;
    return PaintReportCards(device, m_file->info(), m_file->settings(), students, options, error);
}

// Flushes the sheet, asks whether to print a selection or the class, and opens a preview whose
// painting goes through paintReportCards. An empty class ends here with a message.
void MainWindow::printClass(CardLayout layout)
{
    if (m_file->students().empty()) {
        QMessageBox::information(this, Q(design::PrintTitle), Q(design::NoStudents));
        return;
    }
    m_sheet->flush();
    bool selectedOnly = false;
    const std::size_t selected = m_view->selectedStudents().size();
    // Those StudentsOnReportCards gives, counted without copying the class.
    const std::size_t everyone =
        std::size_t(std::count_if(m_file->students().begin(), m_file->students().end(),
                                  [](const Student &s) { return !s.transferred; }));
    // The question comes up only if it makes a difference: 3 selected of 30 asks, while none or
    // all 30 goes straight on to the whole class.
    if (selected > 0 && selected < m_file->students().size()) {
        QMessageBox ask(QMessageBox::Question, Q(design::PrintTitle), Q(design::PrintQuestion),
                        QMessageBox::NoButton, this);
        QPushButton *some =
            ask.addButton(Q(design::PrintSelected).arg(selected), QMessageBox::AcceptRole);
        QPushButton *all =
            ask.addButton(Q(design::PrintAll).arg(everyone), QMessageBox::AcceptRole);
        ask.addButton(QMessageBox::Cancel);
        ask.exec();
        if (ask.clickedButton() != some && ask.clickedButton() != all)
            return;
        selectedOnly = ask.clickedButton() == some;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    // Pairs of cards are laid out on a page turned sideways.
    if (layout == CardLayout::Pair)
        printer.setPageOrientation(QPageLayout::Landscape);
    printer.setDocName(ClassTitle(m_file->info()));
    QPrintPreviewDialog preview(&printer, this);
    preview.setWindowTitle(Q(design::PrintTitle));
    // The preview sends this signal when it lays out its pages and again when it prints, so the
    // cards may be painted more than once. The captures by reference hold because exec below ends
    // before the locals do.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [&](QPrinter *p) {
        QString error;
        const LongRun run = PrintWithProgress(
            this, p, Q(design::PrintTitle),
            [&](QPagedPaintDevice *device, const StreamControl &control, QString *why) {
                return paintReportCards(device, selectedOnly, why, layout, control);
            },
            &error);
        if (run == LongRun::Cancelled) {
            // A preview left half-painted shows nothing worth keeping.
            statusBar()->showMessage(PrintCancelled());
            // Queued because this code runs inside the preview's own signal; the dialog closes
            // once that has returned.
            QMetaObject::invokeMethod(&preview, &QDialog::reject, Qt::QueuedConnection);
        } else if (run == LongRun::Failed) {
            showError(error);
        }
    });
    MakePreviewKeyboardReady(preview);
    if (const QScreen *screen = this->screen())
        preview.resize(FitToScreen(preview.sizeHint().expandedTo(preview.size()),
                                   screen->availableGeometry()));
    preview.exec();
}

bool MainWindow::paintOverview(QPagedPaintDevice *device, QString *error,
                               const StreamControl &control) const
{
    // The class is copied and freed aside while the window keeps painting.
    std::vector<Student> students;
    WorkAside(control, 0, 0, [&] { students = StudentsBySeat(*m_file); });
    // Frees the copy in the same way on success and on failure, before the empty vector itself is
    // destroyed.
    const auto release = qScopeGuard(
        [&] { WorkAside(control, 0, 0, [&] { std::vector<Student>().swap(students); }); });
    return PaintOverview(device, m_file->info(), m_file->school(), m_file->settings(), students,
                         error, control);
}

// Works as printClass does, with a landscape page and without a question about the selection,
// since the overview is of the whole class.
void MainWindow::printOverview()
{
    m_sheet->flush();
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setDocName(ClassTitle(m_file->info()));
    QPrintPreviewDialog preview(&printer, this);
    preview.setWindowTitle(Q(design::OverviewTitle));
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [&](QPrinter *p) {
        QString error;
        const LongRun run = PrintWithProgress(
            this, p, Q(design::OverviewTitle),
            [&](QPagedPaintDevice *device, const StreamControl &control, QString *why) {
                return paintOverview(device, why, control);
            },
            &error);
        if (run == LongRun::Cancelled) {
            statusBar()->showMessage(PrintCancelled());
            QMetaObject::invokeMethod(&preview, &QDialog::reject, Qt::QueuedConnection);
        } else if (run == LongRun::Failed) {
            showError(error);
        }
    });
    MakePreviewKeyboardReady(preview);
    if (const QScreen *screen = this->screen())
        preview.resize(FitToScreen(preview.sizeHint().expandedTo(preview.size()),
                                   screen->availableGeometry()));
    preview.exec();
}

// The new seat is one past the highest, so seats 1, 2 and 5 give 6 and gaps are not filled; an
// empty class starts at 1. On success the cursor moves to the new student, unless the find text
// hides that row.
bool MainWindow::addStudent(QString *error)
{
    Student s;
    int seat = 0;
    for (const Student &other : m_file->students())
        seat = std::max(seat, other.seat);
    s.seat = seat + 1;
    // The lists are given the lengths the sheet's shape asks for, with blank scores and every tick
    // set.
    s.fields.assign(m_file->shape().fields, QString());
    s.ticks.assign(m_file->shape().ticks, true);
    Batch batch;
    batch.inserts.push_back(s);
    if (!push(batch, Q(design::StepAdd), error))
        return false;
    // The new student has the highest id: the last of the file's rows.
    m_model->fetchAll();
    // The row is looked up after fetchAll, as a student not yet fetched would have no row in the
    // model to go to.
    const int row = m_model->rowOf(m_file->students().back().id);
    const QModelIndex at = m_proxy->mapFromSource(m_model->index(row, NameColumn));
    if (at.isValid()) {
        m_view->setCurrentIndex(at);
        m_view->scrollTo(at);
    }
    return true;
}

// One batch for all the students, so a single undo brings them back together.
bool MainWindow::removeStudents(const std::vector<StudentId> &ids, QString *error)
{
    Batch batch;
    batch.removes = ids;
    return push(batch, Q(design::StepRemove).arg(ids.size()), error);
}

// Turns the mark over for the selection as one step. If all of them have already transferred they
// come back; otherwise those still in class are marked. With three selected and one of them gone,
// the other two get "1" and the step counts 2.
bool MainWindow::transferStudents(const std::vector<StudentId> &ids, QString *error)
{
    const bool allGone = std::all_of(ids.begin(), ids.end(), [this](StudentId id) {
        const Student *s = m_file->student(id);
        return s && s->transferred;
    });
    Batch batch;
    // Students who already have the wanted state are left out, so the undo step holds real changes
    // only.
    for (const StudentId id : ids)
        if (const Student *s = m_file->student(id); s && s->transferred == allGone)
            batch.cells.push_back({id, TransferredColumn(m_file->shape()),
                                   allGone ? QStringLiteral("0") : QStringLiteral("1")});
    if (!push(batch, Q(allGone ? design::StepBack : design::StepTransfer).arg(batch.cells.size()),
              error))
        return false;
    keepTransferredLast();
    return true;
}

// Shows up to five names, with the seat number for a student without one, and an ellipsis for the
// rest.
void MainWindow::askRemoveStudents()
{
    const std::vector<StudentId> ids = m_view->selectedStudents();
    if (ids.empty())
        return;
    QStringList names;
    for (const StudentId id : ids)
        if (const Student *s = m_file->student(id); s && names.size() < 5)
            names << (s->name.isEmpty() ? QString::number(s->seat) : s->name);
    if (ids.size() > 5)
        names << QStringLiteral("…");
    const auto answer = QMessageBox::question(
        this, Q(design::ErrorTitle),
        Q(design::RemoveQuestion).arg(ids.size()).arg(names.join(QStringLiteral("、"))));
    if (answer != QMessageBox::Yes)
        return;
    QString error;
    if (!removeStudents(ids, &error))
        showError(error);
}

// Puts only what differs from the file into the batch, so undoing it does not touch settings the
// user left alone. The flush comes first, as a pending change in the sheet may alter the values
// compared here.
bool MainWindow::applySettings(const ClassInfo &info, const std::vector<QString> &settings,
                               QString *error)
{
    m_sheet->flush();
    Batch batch;
    const ClassInfo &now = m_file->info();
    if (info.name != now.name || info.schoolYear != now.schoolYear || info.term != now.term)
        batch.info = info;
    // Bounded by both lists, so a shorter one on either side is not read past its end.
    for (int k = 0; k < int(settings.size()) && k < int(m_file->settings().size()); ++k)
        if (settings[k] != m_file->settings()[k])
            batch.settings.push_back({k, settings[k]});
    // The step is named after the settings as soon as one of them changed, even if the class's
    // information changed with it.
    return push(batch, Q(batch.settings.empty() ? design::StepInfo : design::StepSetting), error);
}

// The phrases are compared and stored as a whole list, so a change of one line or of the order
// replaces them all.
bool MainWindow::applySchool(const SchoolDetails &school, const std::vector<QString> &phrases,
                             QString *error)
{
    Batch batch;
    if (!(school == m_file->school()))
        batch.school = school;
    if (phrases != m_file->phrases())
        batch.phrases = phrases;
    return push(batch, Q(design::StepSchool), error);
}

// Appends the phrase to the current student's comment with nothing put in between. phrase is an
// index into the file's list and is checked, as is the current student; *error says which of the
// two was missing.
bool MainWindow::insertPhrase(int phrase, QString *error)
{
    const QModelIndex current = m_view->currentIndex();
    const Student *s = current.isValid()
                           ? m_file->student(current.data(RosterModel::IdRole).toLongLong())
                           : nullptr;
    if (!s) {
        *error = Q(design::NoStudentChosen);
        return false;
    }
    if (phrase < 0 || phrase >= int(m_file->phrases().size())) {
        *error = Q(design::NoPhrases);
        return false;
    }
    Batch batch;
    batch.cells.push_back(
        {s->id, CommentColumn(m_file->shape()), s->comment + m_file->phrases()[size_t(phrase)]});
    return push(batch, Q(design::StepPhrase).arg(s->name), error);
}

void MainWindow::choosePhrase()
{
    if (m_file->phrases().empty()) {
        showError(Q(design::NoPhrases));
        return;
    }
    QMenu menu(this);
    for (int i = 0; i < int(m_file->phrases().size()); ++i) {
        // The first nine are chosen by their digit.
        const QString text = m_file->phrases()[size_t(i)];
        QAction *a = menu.addAction(i < 9 ? QStringLiteral("&%1  %2").arg(i + 1).arg(text) : text);
        // The index is carried as data because the entry's text may have a digit in front and
        // cannot be matched with the phrase.
        a->setData(i);
    }
    const QRect cell = m_view->visualRect(m_view->currentIndex());
    QAction *chosen = menu.exec(m_view->viewport()->mapToGlobal(cell.bottomLeft()));
    if (!chosen)
        return;
    QString error;
    if (!insertPhrase(chosen->data().toInt(), &error))
        showError(error);
}

// Gives the current column as text, one line per student. It works on the source model, so neither
// the find text nor the roster's sort has a say in it; without a current cell the result is empty.
QString MainWindow::columnInSeatOrder() const
{
    const QModelIndex current = m_proxy->mapToSource(m_view->currentIndex());
    if (!current.isValid())
        return {};
    // Loads the remaining rows before they are counted, otherwise a long class would be copied in
    // part.
    m_model->fetchAll();
    // The model's rows by seat, then by the order they joined, as StudentsBySeat has them.
    std::vector<int> rows(std::size_t(m_model->rowCount()));
    for (int r = 0; r < int(rows.size()); ++r)
        rows[std::size_t(r)] = r;
    const auto seat = [&](int row) {
        return m_file->student(m_model->index(row, 0).data(RosterModel::IdRole).toLongLong())->seat;
    };
    // Stable, so students sharing a seat keep the order of the model's rows: seats 2, 1, 2 in rows
    // 0, 1, 2 come out as rows 1, 0, 2.
    std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) { return seat(a) < seat(b); });
    QStringList lines;
    for (const int row : rows) {
        QString text = m_model->index(row, current.column()).data().toString();
        // A line break within a comment would push the students after it down a line when pasted
        // beside a list, so it becomes a space.
        text.replace(u'\n', u' ');
        lines << text;
    }
    return lines.join(u'\n');
}

void MainWindow::copyColumn()
{
    const QModelIndex current = m_proxy->mapToSource(m_view->currentIndex());
    if (!current.isValid()) {
        showError(Q(design::NoStudentChosen));
        return;
    }
    QApplication::clipboard()->setText(columnInSeatOrder());
    // Uses the status bar for plain news. The count is right because columnInSeatOrder has fetched
    // the remaining rows by now.
    showError(Q(design::ColumnCopied)
                  .arg(m_model->column(current.column()).header)
                  .arg(m_model->rowCount()));
}

// The dialog works on copies, which go back through applySettings and applySchool. If the first of
// them fails the second is not tried; if the second fails, the first step stands and can be
// undone.
void MainWindow::editSettings()
{
    ClassInfo info = m_file->info();
    std::vector<QString> settings = m_file->settings();
    SchoolDetails school = m_file->school();
    std::vector<QString> phrases = m_file->phrases();
    if (!AskClass(this, Q(design::SettingsTitle), &info, &settings, false, nullptr, &school,
                  &phrases))
        return;
    QString error;
    // The sheet's settings and the school's details are two steps, each undone on its own.
    if (!applySettings(info, settings, &error) || !applySchool(school, phrases, &error))
        QMessageBox::warning(this, Q(design::SettingsTitle), error);
}

void MainWindow::findStudent()
{
    // Selecting the old text lets the next key replace it.
    m_find->setFocus();
    m_find->selectAll();
}

void MainWindow::showHelp()
{
    QMessageBox::information(this, Q(design::ProgramName), Q(design::HelpText));
}

void MainWindow::showAbout()
{
    QMessageBox::about(this, Q(design::ProgramName),
                       Q(design::AboutText).arg(QCoreApplication::applicationVersion()));
}

// Asks for the class, then for the place of its file and, where needed, for a scheme to copy. The
// file is created only after these answers, so cancelling on the way leaves nothing behind.
// Returns the new window unshown, or nullptr when cancelled or after a failure the user has been
// told of.
QMainWindow *NewClassWindow(QWidget *parent)
{
    ClassInfo info;
    QString schemeName;
    std::vector<QString> settings;
    if (!AskClass(parent, Q(design::NewTitle), &info, &settings, true, &schemeName))
        return nullptr;
    QString path =
        ChooseFile(parent, Q(design::NewTitle),
                   QDir::home().filePath((info.name.isEmpty() ? Q(design::InfoName) : info.name) +
                                         QStringLiteral(".tallyfen")),
                   Q(design::FileFilterClass), true);
    if (path.isEmpty())
        return nullptr;
    path = WithSuffix(path, QString::fromLatin1(design::ClassSuffix));
    QString error;
    // Gives a scheme only if the name is a template's. For a scheme sheet without one, the block
    // below must fill chosen or return, as ClassFile::Create is then handed what it holds.
    std::optional<scheme::Scheme> chosen = scheme::Template(schemeName);
    if (info.sheet == SheetKind::Scheme && !chosen) {
        // The last entry: the scheme of a file, the school's or another class's.
        const QString from = ChooseFile(
            parent, classbook::translate("tallyfen", "The grading scheme to copy"),
            QFileInfo(path).absolutePath(),
            classbook::translate("tallyfen",
                                 "Grading schemes and classes (*.tallyfen-scheme *.tallyfen)"),
            false);
        if (from.isEmpty())
            return nullptr;
        chosen = SchemeOfFile(from, &error);
        if (!chosen) {
            QMessageBox::warning(parent, Q(design::NewTitle), error);
            return nullptr;
        }
    }
    std::unique_ptr<ClassFile> file = ClassFile::Create(
        path, info, settings, &error, info.sheet == SheetKind::Scheme ? &*chosen : nullptr);
    if (!file) {
        QMessageBox::warning(parent, Q(design::NewTitle), error);
        return nullptr;
    }
    // A class with a scheme has its own kind of window; MainWindow::Open turns such files away for
    // the same reason.
    if (info.sheet == SheetKind::Scheme)
        return new SchemeWindow(std::move(file));
    return new MainWindow(std::move(file));
}

} // namespace tallyfen

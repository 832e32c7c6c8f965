/*
 * Runs the file, font and find/replace dialogs on Qt widgets, converting between the program's
 * ANSI strings and QString. The file and font dialogs are modal: they are filled in, executed and
 * read back after closing. The find/replace window is modeless and reports through its owner's
 * callbacks. A responder set with SetDialogResponder is scheduled when a dialog is brought up and
 * can answer it without a person. Callbacks go through Guarded because they run inside Qt's event
 * loop. The running file dialog is kept in one shared pointer, so that its files and type can be
 * queried meanwhile.
 */
#include "platform/vcl/Dialogs.h"

#include "platform/vcl/Forms.h"
#include "platform/win/File.h"
#include "platform/win/User.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSortFilterProxyModel>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace vcl {

constinit const TResStringRec SFindTitle{"Suchen"};
constinit const TResStringRec SReplaceTitle{"Ersetzen"};

namespace {

// The ampersand marks the letter that reaches the control with Alt. In a label it works only
// through the buddy, which TWindow sets for both edit fields.
constinit const TResStringRec SFindWhat{"Suchen &nach:"};
constinit const TResStringRec SReplaceWith{"Ersetzen &durch:"};
constinit const TResStringRec SWholeWord{"Nur ganzes &Wort suchen"};
constinit const TResStringRec SMatchCase{"Groß-/&Kleinschreibung"};
constinit const TResStringRec SDirection{"Richtung"};
constinit const TResStringRec SUp{"&Aufwärts"};
constinit const TResStringRec SDown{"A&bwärts"};
constinit const TResStringRec SFindNext{"&Weitersuchen"};
constinit const TResStringRec SReplaceButton{"&Ersetzen"};
constinit const TResStringRec SReplaceAll{"Alle e&rsetzen"};
constinit const TResStringRec SCancelButton{"Abbrechen"};

QString Text(const TResStringRec& Res) {
    return win::AnsiToQString(LoadResString(Res));
}

TDialogResponder& Responder() {
    // Created on first use, so a responder can be set from any static initialiser. An empty one
    // means that dialogs wait for the user.
    static TDialogResponder responder;
    return responder;
}

// No exception crosses Qt's event loop: a callback's error goes to the application.
template <class F> void Guarded(F&& Call) {
    try {
        Call();
    } catch (...) {
        // Without an application object the error is dropped here, as it must not travel on into
        // Qt.
        if (Application != nullptr)
            Application->HandleException(nullptr, std::current_exception());
    }
}

// Qt's file dialog asks questions of its own in a message box (a file not found, say) when a
// scripted answer leaves it in doubt. No responder answers those: while the responder runs,
// such a box is declined and named on stderr instead of waiting for a person for ever.
void DeclineOwnQuestions(QDialog* Dialog) {
    // The search also finds boxes that are hidden, hence the visibility test. done() ends the
    // box's own loop, and with it the call that waits for the answer.
    for (QMessageBox* box : Dialog->findChildren<QMessageBox*>())
        if (box->isVisible()) {
            std::fprintf(stderr, "declined a question of the dialog that no answer was given for: %s\n",
                         box->text().toLocal8Bit().constData());
            box->done(QMessageBox::Cancel);
        }
}

// Runs the responder once the dialog's loop is running (or, modeless, right after it
// showed); a modal dialog still open afterwards is cancelled.
void ScheduleResponder(QDialog* Dialog, bool Modal) {
    if (!Responder())
        return;
    // A copy, so that setting another responder while this one runs does not destroy the function
    // being executed.
    TDialogResponder responder = Responder();
    // The zero timer fires only when an event loop runs, which for a modal dialog is the one
    // inside exec(). With the dialog as context object, the call is dropped if the dialog is
    // destroyed first.
    QTimer::singleShot(0, Dialog, [Dialog, responder, Modal] {
        QTimer watch;
        // Interval 0 fires whenever a loop has nothing else to do. The watch therefore acts only
        // while the responder itself is inside a nested loop, such as that of a message box its
        // answer has opened.
        watch.setInterval(0);
        QObject::connect(&watch, &QTimer::timeout, Dialog, [Dialog] { DeclineOwnQuestions(Dialog); });
        watch.start();
        Guarded([&] { responder(Dialog); });
        watch.stop();
        // Also reached after a responder that raised, since Guarded has caught the error. Without
        // the reject, exec() would go on waiting. A modeless window stays open.
        if (Modal && Dialog->isVisible())
            Dialog->reject();
    });
}

QString NameFilter(const TFileDialogType& Type) {
    // Qt wants the masks in brackets, separated by blanks: the name "Text" with the masks "*.txt;
    // *.log" becomes "Text (*.txt *.log)". simplified() reduces the double blank left by "; " to
    // one.
    QString masks = win::AnsiToQString(Type.Masks);
    masks.replace(QLatin1Char(';'), QLatin1Char(' '));
    return win::AnsiToQString(Type.Name) + QStringLiteral(" (") + masks.simplified() + QLatin1Char(')');
}

std::string Ansi(const QString& Text) {
    return win::QStringToAnsi(Text);
}

QString PathText(const std::string& Path) {
    // Paths handed to Qt pass through NativePath first; those coming back are converted by Ansi
    // alone.
    return win::AnsiToQString(win::NativePath(Path));
}

// Hides the entries of the file list that the request's IncludeItem rejects. Folders are asked
// about as well as files, and a rejected folder takes everything beneath it out of view.
class TIncludeProxy : public QSortFilterProxyModel {
public:
    TIncludeProxy(std::function<bool(const std::string&)> Include, QObject* Parent)
        : QSortFilterProxyModel(Parent), FInclude(std::move(Include)) {}

protected:
    bool filterAcceptsRow(int Row, const QModelIndex& SourceParent) const override {
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        if (files == nullptr)
            return true;
        // Stays true if the callback raises, so an entry is shown when in doubt.
        bool include = true;
        const std::string path = Ansi(files->filePath(files->index(Row, 0, SourceParent)));
        Guarded([&] { include = FInclude(path); });
        return include;
    }

private:
    std::function<bool(const std::string&)> FInclude;
};

// Qt's file dialog set up from a request, with the request's callbacks attached to its signals. It
// keeps a reference to the request, not a copy, so the request must outlive it; RunFileDialog
// ensures this by holding the dialog as a local.
class TQtFileDialog : public QFileDialog {
public:
    explicit TQtFileDialog(const TFileDialogRequest& Request) : QFileDialog(Request.Parent), FRequest(Request) {
        // Qt's own dialog is needed: a native one would ignore the proxy model and offer a
        // responder no child widgets to work with.
        setOption(QFileDialog::DontUseNativeDialog, true);
        if (!Request.Title.empty())
            setWindowTitle(win::AnsiToQString(Request.Title));
        switch (Request.Kind) {
        case fkOpen:
            setFileMode(Request.FileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
            setAcceptMode(QFileDialog::AcceptOpen);
            break;
        case fkOpenMultiple:
            setFileMode(QFileDialog::ExistingFiles);
            setAcceptMode(QFileDialog::AcceptOpen);
            break;
        case fkSave:
            setFileMode(QFileDialog::AnyFile);
            setAcceptMode(QFileDialog::AcceptSave);
            break;
        }
        // The option has the opposite sense of the request's flag, hence the negation.
        setOption(QFileDialog::DontConfirmOverwrite, !Request.OverwritePrompt);
        if (Request.ShowHidden)
            setFilter(filter() | QDir::Hidden);
        if (!Request.DefaultSuffix.empty())
            setDefaultSuffix(win::AnsiToQString(Request.DefaultSuffix));
        if (!Request.OkLabel.empty())
            setLabelText(QFileDialog::Accept, win::AnsiToQString(Request.OkLabel));
        if (!Request.FileNameLabel.empty())
            setLabelText(QFileDialog::FileName, win::AnsiToQString(Request.FileNameLabel));
        // With no places given, Qt's default sidebar stays.
        if (!Request.Places.empty()) {
            QList<QUrl> urls;
            for (const std::string& place : Request.Places)
                urls.append(QUrl::fromLocalFile(PathText(place)));
            setSidebarUrls(urls);
        }
        for (const TFileDialogType& type : Request.Types)
            FFilters.append(NameFilter(type));
        if (!FFilters.isEmpty()) {
            setNameFilters(FFilters);
            // TypeIndex counts from 1, the list from 0. With three filters, 3 selects FFilters[2],
            // while 0 or 4 is out of range and falls back to the first.
            const int index = Request.TypeIndex >= 1 && Request.TypeIndex <= FFilters.size() ? Request.TypeIndex : 1;
            selectNameFilter(FFilters[index - 1]);
        }
        // The directory is set before the file name, so that a name without a path is selected in
        // it.
        if (!Request.Directory.empty())
            setDirectory(PathText(Request.Directory));
        if (!Request.FileName.empty())
            selectFile(PathText(Request.FileName));
        if (Request.IncludeItem)
            setProxyModel(new TIncludeProxy(Request.IncludeItem, this));

        // The signals are connected after the set-up above, so the initial directory and file name
        // do not run the handlers.
        connect(this, &QFileDialog::directoryEntered, this, [this](const QString& Folder) {
            if (FRequest.FolderChanged)
                Guarded([&] { FRequest.FolderChanged(Ansi(Folder)); });
        });
        connect(this, &QFileDialog::currentChanged, this, [this](const QString& Path) {
            if (FRequest.SelectionChanged)
                Guarded([&] { FRequest.SelectionChanged(Ansi(Path)); });
        });
        connect(this, &QFileDialog::filterSelected, this, [this](const QString&) {
            if (FRequest.TypeChanged)
                Guarded([&] { FRequest.TypeChanged(TypeIndex()); });
        });
    }

    std::vector<std::string> Files() const {
        std::vector<std::string> files;
        for (const QString& file : selectedFiles())
            files.push_back(Ansi(file));
        return files;
    }

    int32_t TypeIndex() const {
        // Converts back to counting from 1: the second filter, at index 1, gives 2. Without
        // filters indexOf returns -1 and the result is 1. Of two filters with the same text the
        // first is reported.
        const int index = FFilters.indexOf(selectedNameFilter());
        return index < 0 ? 1 : index + 1;
    }

    void done(int Result) override {
        // Accepting and cancelling both end up here, but only an accepted selection is put to
        // CanClose; cancelling cannot be refused. Returning without the base call leaves exec()
        // running and the dialog on screen.
        if (Result == QDialog::Accepted && FRequest.CanClose) {
            // A handler that raises keeps the dialog open, as a refusal does.
            bool canClose = false;
            const std::vector<std::string> files = Files();
            Guarded([&] { canClose = FRequest.CanClose(files, TypeIndex()); });
            if (!canClose)
                return;
        }
        QFileDialog::done(Result);
    }

private:
    const TFileDialogRequest& FRequest;
    QStringList FFilters;
};

QPointer<TQtFileDialog>& Running() {
    // A QPointer turns null by itself when the dialog is destroyed.
    static QPointer<TQtFileDialog> running;
    return running;
}

// ---- Find and replace ----------------------------------------------------------------

QPushButton* Button(const TResStringRec& Caption, QWidget* Parent) {
    auto* button = new QPushButton(Text(Caption), Parent);
    // Push buttons in a QDialog are auto-default, so the focused one would take over the Enter
    // key. Switched off, Enter in an edit field stays with the button set as default, FFindNext.
    button->setAutoDefault(false);
    return button;
}

} // namespace

void SetDialogResponder(TDialogResponder Value) {
    // An empty value switches scripted answers off for later dialogs; a call already scheduled
    // keeps its own copy.
    Responder() = std::move(Value);
}

TFileDialogResult RunFileDialog(const TFileDialogRequest& Request) {
    TQtFileDialog dialog(Request);
    // A callback may open a second file dialog while this one runs. The outer one is remembered
    // and put back on both ways out, so that queries reach it again.
    QPointer<TQtFileDialog> previous = Running();
    Running() = &dialog;
    ScheduleResponder(&dialog, true);
    TFileDialogResult result;
    try {
        result.Accepted = dialog.exec() == QDialog::Accepted;
    } catch (...) {
        Running() = previous;
        throw;
    }
    Running() = previous;
    // The type is reported even after cancelling, the files only after accepting.
    result.TypeIndex = dialog.TypeIndex();
    if (result.Accepted)
        result.Files = dialog.Files();
    return result;
}

QDialog* RunningFileDialog() {
    return Running().data();
}

std::vector<std::string> RunningFileDialogFiles() {
    return Running() ? Running()->Files() : std::vector<std::string>{};
}

int32_t RunningFileDialogTypeIndex() {
    // With no dialog running the answer is 1, the same value that TypeIndex falls back to.
    return Running() ? Running()->TypeIndex() : 1;
}

// Shows the font dialog preset from Font and writes the choice back only when it was accepted;
// after cancelling, Font is unchanged. MinSize and MaxSize do not restrict what the dialog offers,
// they are applied to the chosen size afterwards.
bool RunFontDialog(QWidget* Parent, TFont* Font, TFontDialogOptions Options, int32_t MinSize, int32_t MaxSize) {
    QFontDialog dialog(Parent);
    QFontDialog::FontDialogOptions qtOptions = QFontDialog::DontUseNativeDialog;
    if (Options.Contains(fdFixedPitchOnly))
        qtOptions |= QFontDialog::MonospacedFonts;
    // Qt has no option for TrueType fonts alone, so both flags ask for scalable fonts.
    if (Options.Contains(fdScalableOnly) || Options.Contains(fdTrueTypeOnly))
        qtOptions |= QFontDialog::ScalableFonts;
    dialog.setOptions(qtOptions);
    QFont font(win::AnsiToQString(Font->Name()));
    // Qt accepts only point sizes above zero, so a size of 0 or less is shown as 1.
    font.setPointSize(std::max(1, int(Font->Size())));
    font.setBold(Font->Style().Contains(fsBold));
    font.setItalic(Font->Style().Contains(fsItalic));
    font.setUnderline(Font->Style().Contains(fsUnderline));
    font.setStrikeOut(Font->Style().Contains(fsStrikeOut));
    dialog.setCurrentFont(font);
    ScheduleResponder(&dialog, true);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QFont chosen = dialog.selectedFont();
    // pointSize() is -1 for a font measured in pixels; the old size is then kept.
    int32_t size = chosen.pointSize() > 0 ? chosen.pointSize() : int32_t(Font->Size());
    // Limits count only as a valid pair, which std::clamp requires as well: with 8 and 72 a choice
    // of 96 becomes 72, while with 8 and 0 no limit applies, not even the lower one.
    if (MinSize > 0 && MaxSize >= MinSize)
        size = std::clamp(size, MinSize, MaxSize);
    TFontStyles style;
    if (chosen.bold())
        style.Include(fsBold);
    if (chosen.italic())
        style.Include(fsItalic);
    if (chosen.underline())
        style.Include(fsUnderline);
    if (chosen.strikeOut())
        style.Include(fsStrikeOut);
    Font->SetName(Ansi(chosen.family()));
    Font->SetSize(size);
    Font->SetStyle(style);
    return true;
}

// ---- TFindReplaceWindow -------------------------------------------------------------

class TFindReplaceWindow::TWindow : public QDialog {
public:
    // Builds the find or replace window. The window deletes itself on closing, so its owner holds
    // only a guarded pointer to it, while FOwner is a plain pointer that Detach must clear before
    // the owner goes.
    TWindow(TFindReplaceWindow* Owner, QWidget* Parent, bool Replace, TFindOptions Options)
        : QDialog(Parent), FOwner(Owner), FReplace(Replace) {
        setAttribute(Qt::WA_DeleteOnClose);
        setModal(false);
        setWindowTitle(Text(Replace ? SReplaceTitle : SFindTitle));
        auto* grid = new QGridLayout(this);
        auto* findLabel = new QLabel(Text(SFindWhat), this);
        FFind = new QLineEdit(this);
        findLabel->setBuddy(FFind);
        grid->addWidget(findLabel, 0, 0);
        grid->addWidget(FFind, 0, 1);
        // In a find window FReplaceEdit stays null, which SetTexts and Request test for.
        if (Replace) {
            auto* replaceLabel = new QLabel(Text(SReplaceWith), this);
            FReplaceEdit = new QLineEdit(this);
            replaceLabel->setBuddy(FReplaceEdit);
            grid->addWidget(replaceLabel, 1, 0);
            grid->addWidget(FReplaceEdit, 1, 1);
        }
        FWholeWord = new QCheckBox(Text(SWholeWord), this);
        FMatchCase = new QCheckBox(Text(SMatchCase), this);
        grid->addWidget(FWholeWord, 2, 0, 1, 2);
        grid->addWidget(FMatchCase, 3, 0, 1, 2);
        // Created for the replace window too, because SetOptions sets its radio buttons in either
        // case.
        FDirection = new QGroupBox(Text(SDirection), this);
        auto* directions = new QHBoxLayout(FDirection);
        FUp = new QRadioButton(Text(SUp), FDirection);
        FDown = new QRadioButton(Text(SDown), FDirection);
        directions->addWidget(FUp);
        directions->addWidget(FDown);
        grid->addWidget(FDirection, 4, 0, 1, 2);
        // The replace window has no direction, as the system's has none.
        FDirection->setVisible(!Replace);

        auto* buttons = new QVBoxLayout();
        FFindNext = Button(SFindNext, this);
        FFindNext->setDefault(true);
        buttons->addWidget(FFindNext);
        connect(FFindNext, &QPushButton::clicked, this, [this] { Request(frFindNext); });
        if (Replace) {
            auto* replace = Button(SReplaceButton, this);
            auto* replaceAll = Button(SReplaceAll, this);
            buttons->addWidget(replace);
            buttons->addWidget(replaceAll);
            connect(replace, &QPushButton::clicked, this, [this] { Request(frReplace); });
            connect(replaceAll, &QPushButton::clicked, this, [this] { Request(frReplaceAll); });
        }
        auto* cancel = Button(SCancelButton, this);
        buttons->addWidget(cancel);
        buttons->addStretch();
        // close() leads through closeEvent, so Cancel reports OnClosed just as the title bar's
        // close button does.
        connect(cancel, &QPushButton::clicked, this, &QDialog::close);
        grid->addLayout(buttons, 0, 2, 5, 1);
        // Must come last, as it touches the check boxes and the direction group created above.
        SetOptions(Options);
    }

    void SetTexts(const std::string& FindText, const std::string& ReplaceText) {
        FFind->setText(win::AnsiToQString(FindText));
        if (FReplaceEdit != nullptr)
            FReplaceEdit->setText(win::AnsiToQString(ReplaceText));
    }

    void SetOptions(TFindOptions Options) {
        FWholeWord->setChecked(Options.Contains(frWholeWord));
        FMatchCase->setChecked(Options.Contains(frMatchCase));
        (Options.Contains(frDown) ? FDown : FUp)->setChecked(true);
        FWholeWord->setVisible(!Options.Contains(frHideWholeWord));
        FMatchCase->setVisible(!Options.Contains(frHideMatchCase));
        // In a replace window the group stays hidden whatever the options say.
        if (!FReplace)
            FDirection->setVisible(!Options.Contains(frHideUpDown));
        FWholeWord->setEnabled(!Options.Contains(frDisableWholeWord));
        FMatchCase->setEnabled(!Options.Contains(frDisableMatchCase));
        FDirection->setEnabled(!Options.Contains(frDisableUpDown));
        // Keeps the flags that no control shows, so that Options() can return them. From {frDown,
        // frHideUpDown} the down button is checked and frHideUpDown is kept; Options() then gives
        // both again.
        FKept = Options - TFindOptions{frDown, frFindNext, frMatchCase, frWholeWord, frReplace, frReplaceAll};
    }

    TFindOptions Options() const {
        TFindOptions options = FKept;
        if (FWholeWord->isChecked())
            options.Include(frWholeWord);
        if (FMatchCase->isChecked())
            options.Include(frMatchCase);
        // A replace window reports frDown in any case, even if it was opened without it, since its
        // direction buttons cannot be seen.
        if (FReplace || FDown->isChecked())
            options.Include(frDown);
        return options;
    }

    void Detach() { FOwner = nullptr; }

protected:
    void closeEvent(QCloseEvent* Event) override {
        // After Detach nobody is told, and the window just closes.
        if (FOwner != nullptr && FOwner->OnClosed) {
            // pos() and the move() in Show both include the window frame, so this position can be
            // passed to Show again as it is.
            const TPoint position{pos().x(), pos().y()};
            TFindReplaceWindow* owner = FOwner;
            // An error in the handler ends in Guarded, so the window closes regardless.
            Guarded([&] { owner->OnClosed(position); });
        }
        QDialog::closeEvent(Event);
    }

private:
    void Request(TFindOption Button) {
        if (FOwner == nullptr || !FOwner->OnRequest)
            return;
        // State and texts are taken before the handler runs, so it gets them as they were at the
        // click even if it changes the window. The pressed button is added as a flag: Find Next in
        // a find window with only "down" chosen sends frDown and frFindNext plus the kept flags.
        TFindOptions options = Options();
        options.Include(Button);
        const std::string find = Ansi(FFind->text());
        const std::string replace = FReplaceEdit != nullptr ? Ansi(FReplaceEdit->text()) : std::string();
        TFindReplaceWindow* owner = FOwner;
        Guarded([&] { owner->OnRequest(options, find, replace); });
    }

    TFindReplaceWindow* FOwner;
    bool FReplace;
    QLineEdit* FFind = nullptr;
    QLineEdit* FReplaceEdit = nullptr;
    QCheckBox* FWholeWord = nullptr;
    QCheckBox* FMatchCase = nullptr;
    QGroupBox* FDirection = nullptr;
    QRadioButton* FUp = nullptr;
    QRadioButton* FDown = nullptr;
    QPushButton* FFindNext = nullptr;
    TFindOptions FKept;
};

TFindReplaceWindow::TFindReplaceWindow() = default;

TFindReplaceWindow::~TFindReplaceWindow() {
    // The cast holds because Show stores nothing but a TWindow in FWindow.
    if (auto* window = static_cast<TWindow*>(FWindow.data())) {
        // Closing from here tells nobody: the owner is going.
        window->Detach();
        window->close();
    }
}

bool TFindReplaceWindow::Show(QWidget* Parent, bool Replace, const std::string& FindText,
                              const std::string& ReplaceText, TFindOptions Options, TPoint Position) {
    auto* window = static_cast<TWindow*>(FWindow.data());
    // Texts, options and position count only for a new window. One that still exists keeps what
    // the user has entered and is merely brought to the front.
    if (window == nullptr) {
        window = new TWindow(this, Parent, Replace, Options);
        window->SetTexts(FindText, ReplaceText);
        FWindow = window;
        // Only -1 for both coordinates leaves the placing to the system; (-1, 40) is a real
        // position and is used.
        if (Position.X != -1 || Position.Y != -1)
            window->move(Position.X, Position.Y);
        window->show();
        // Scheduled as modeless: the responder runs at the loop's next turn, after Show has
        // returned, and the window is not cancelled afterwards.
        ScheduleResponder(window, false);
    } else {
        window->show();
    }
    window->raise();
    window->activateWindow();
    return true;
}

bool TFindReplaceWindow::IsOpen() const {
    // The guarded pointer follows the window's lifetime and becomes null once the window has been
    // deleted, whoever closed it.
    return !FWindow.isNull();
}

void TFindReplaceWindow::Close() {
    // Unlike the destructor this does not detach, so OnClosed is still called with the last
    // position.
    if (FWindow)
        FWindow->close();
}

QDialog* TFindReplaceWindow::Window() const {
    return FWindow.data();
}

} // namespace vcl

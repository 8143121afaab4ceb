// The set editor's controls carry the names of the fields they edit, so tests and the rules
// speak of the same things. Change handling is driven by user edits only: filling the
// controls blocks their signals.
#include "app/DFUSets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/FormControls.h"

namespace {

// Every edit built here gets a name starting with "Edit", and ConnectControls relies on that
// prefix to hook it to change handling; an edit named otherwise would not mark the set as changed.
// The length cap limits what the user can type.
QLineEdit* NewEdit(QWidget* parent, const char* name, const char* prompt, int maxLength)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setPlaceholderText(prompt);
    edit->setMaxLength(maxLength);
    return edit;
}

// A value with its unit after it ("bytes", "Seconds").
QWidget* WithUnit(QWidget* field, const char* unit)
{
    // The row takes the field's parent, and adding the field to the row's layout reparents the
    // field into the row. Zero margins keep the field aligned with plain fields, and the stretch
    // keeps field and unit together at the left.
    auto* row = new QWidget(field->parentWidget());
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(field);
    layout->addWidget(new QLabel(unit, row));
    layout->addStretch();
    return row;
}

// The entries in the order of TSetSecurity.
QComboBox* NewSecurityBox(QWidget* parent, const char* name)
{
    // LoadControls and ReadControls move the current index straight to and from the security
    // fields, so the position of each entry is its stored value.
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->addItems({"None", "STARTTLS", "SSL/TLS"});
    return box;
}

QLabel* NewLink(QWidget* parent, const char* name, const char* caption)
{
    // The link target is only a marker; BuildControls connects linkActivated to the help callback
    // whatever the target is.
    auto* label = new QLabel(QStringLiteral("<a href=\"help\">%1</a>").arg(caption), parent);
    label->setObjectName(name);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    return label;
}
}  // namespace

// Order matters here. The controls must exist before the rules are created. The entry list is
// filled before LoadControls, so the selected entry can be checked against its count. Signals are
// connected last, so filling the list (which selects its first item) does not report an entry
// change or enable Save.
TFormDFUSet::TFormDFUSet(TDialogs& dialogs, const TDialUp& dialUp, TProgRec& prog, TClientRec& client,
                         int& mailMaxSize, TSetEditorHost host, QWidget* parent)
    : QDialog(parent), dialogs_(dialogs), rules_(dialogs, dialUp, prog, client, mailMaxSize, std::move(host))
{
    setObjectName("FormDFUSet");
    setWindowTitle("RAS setting");
    BuildControls();
    rules_.Create();
    LabelConvert->setVisible(!rules_.Host().ConverterAvailable);
    for (const std::string& entry : rules_.Entries())
        ComboBoxEntries->addItem(Q(entry));
    LoadControls();
    ConnectControls();
}

// Creates every control, keeps in members the ones read or written later, and connects the tool
// bar, the menu, the help links and the dial-up button; the value controls are connected
// separately in ConnectControls, after they are loaded.
void TFormDFUSet::BuildControls()
{
    setMinimumWidth(720);
    auto* main = new QVBoxLayout(this);

    // Tool bar.
    auto* bar = new QHBoxLayout;
    auto* btnEntry = NewButton(this, "BtnEntry", "&Entry");
    auto* btnEditEntry = NewButton(this, "BtnEditEntry", "&Edit entry");
    auto* menu = new QMenu(btnEditEntry);
    menu->setObjectName("PopupEditEntry");
    // Returns the action so the connects at the end of this method can reach each menu item.
    auto addItem = [menu](const char* name, const char* caption) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(name);
        return action;
    };
    QAction* otherEntry = addItem("MIOtherEntry", "&Other entry");
    QAction* newEntry = addItem("MINewEntry", "&New entry");
    QAction* deleteEntry = addItem("MIDeleteEntry", "&Delete entry");
    QAction* copyEntry = addItem("MICopyEntry", "&Copy entry");
    btnEditEntry->setMenu(menu);
    BtnSave = NewButton(this, "BtnSave", "&Save");
    auto* btnHelp = NewButton(this, "BtnHelp", "&Help");
    auto* btnCancel = NewButton(this, "BtnCancel", "&Cancel");
    auto* btnOK = NewButton(this, "BtnOKApply", "OK, apply");
    // Cancel and OK sit to the right of the stretch, apart from the other tool bar buttons.
    for (QWidget* w : std::initializer_list<QWidget*>{btnEntry, btnEditEntry, BtnSave, btnHelp})
        bar->addWidget(w);
    bar->addStretch();
    bar->addWidget(btnCancel);
    bar->addWidget(btnOK);
    main->addLayout(bar);

    // The set as a whole: designation on its own row, then two pairs of fields.
    auto* general = new QGridLayout;
    // Labels sit in columns 0 and 2 and their fields in 1 and 3; the designation spans columns 1
    // to 3, and the stretch on the field columns gives them the extra width.
    auto addField = [this, general](int row, int column, const char* caption, QWidget* field) {
        auto* label = new QLabel(caption, this);
        label->setBuddy(field);
        general->addWidget(label, row, column);
        general->addWidget(field, row, column + 1);
    };
    EditIniDescript = NewEdit(this, "EditIniDescript", "<My eMail account>", 50);
    general->addWidget(new QLabel("Designation of eMail account", this), 0, 0);
    general->addWidget(EditIniDescript, 0, 1, 1, 3);
    EditMailMax = NewEdit(this, "EditMailMax", "<25000>", 10);
    EditMailMax->setMaximumWidth(120);
    addField(1, 0, "&Max size of eMail", WithUnit(EditMailMax, "bytes"));
    SpinEditTimeOut = new QSpinBox(this);
    SpinEditTimeOut->setObjectName("SpinEditTimeOut");
    // A stored timeout outside 20 to 999 is clamped when LoadControls sets it: a field of 10 shows
    // as 20, and ReadControls then writes 20 back. The 60 holds only until the first load.
    SpinEditTimeOut->setRange(20, 999);
    SpinEditTimeOut->setValue(60);
    addField(1, 2, "Timeout: ", WithUnit(SpinEditTimeOut, "Seconds"));
    CharSetComboBox = new QComboBox(this);
    CharSetComboBox->setObjectName("CharSetComboBox");
    // The index of the chosen item is the stored CharSet value, as with the encoding box below.
    CharSetComboBox->addItems({"US ASCII", "ISO-8859", "ISO-2022 jp"});
    addField(2, 0, "Character set type", CharSetComboBox);
    EncodingComboBox = new QComboBox(this);
    EncodingComboBox->setObjectName("EncodingComboBox");
    EncodingComboBox->addItems({"MIME", "UUCode"});
    addField(2, 2, "Encription", EncodingComboBox);
    general->setColumnStretch(1, 1);
    general->setColumnStretch(3, 1);
    main->addLayout(general);

    auto* grid = new QGridLayout;

    auto* ras = new QGroupBox(" &RAS entry setting ", this);
    ras->setObjectName("GroupRAS");
    auto* rasLayout = new QVBoxLayout(ras);
    ComboBoxEntries = new QComboBox(ras);
    ComboBoxEntries->setObjectName("ComboBoxEntries");
    rasLayout->addWidget(ComboBoxEntries);
    CBLANAccess = NewCheck(ras, "CBLANAccess", "LAN connection (block access)");
    rasLayout->addWidget(CBLANAccess);
    CBCheckerAcc = NewCheck(ras, "CBCheckerAcc", "RAS entry is accessible for Vigrel");
    rasLayout->addWidget(CBCheckerAcc);
    auto* btnRASEdit = NewButton(ras, "ActionRASEdit", "Edit en&try");
    rasLayout->addWidget(btnRASEdit, 0, Qt::AlignLeft);
    auto* rasHelp = NewLink(ras, "LinkRASHelp", "Additional help for RAS entry installation");
    rasLayout->addWidget(rasHelp);
    rasLayout->addStretch();
    grid->addWidget(ras, 0, 0);

    auto* sender = new QGroupBox(" eMail sender ", this);
    sender->setObjectName("GroupSender");
    auto* senderLayout = new QFormLayout(sender);
    EditLMailAddress = NewEdit(sender, "EditLMailAddress", "<name@example.com>", 40);
    senderLayout->addRow("Address:", EditLMailAddress);
    EditLMailName = NewEdit(sender, "EditLMailName", "<First Last>", 40);
    senderLayout->addRow("Name:", EditLMailName);
    EditRetAddress = NewEdit(sender, "EditRetAddress", "<reply@example.com>", 40);
    senderLayout->addRow("Return address", EditRetAddress);
    grid->addWidget(sender, 0, 1);

    auto* pop = new QGroupBox(" POP-Server ", this);
    pop->setObjectName("GroupPOP");
    auto* popLayout = new QFormLayout(pop);
    EditPOPServer = NewEdit(pop, "EditPOPServer", "<pop.example.com>", 40);
    popLayout->addRow("Server name:", EditPOPServer);
    EditPOPUser = NewEdit(pop, "EditPOPUser", "<your_account>", 40);
    popLayout->addRow("eMail account:", EditPOPUser);
    EditPOPPassword = NewEdit(pop, "EditPOPPassword", "<your_password>", 25);
    // Echo mode masks only what is shown; ReadControls copies the full text into the fields.
    EditPOPPassword->setEchoMode(QLineEdit::Password);
    popLayout->addRow("Password:", EditPOPPassword);
    EditPOPPort = NewEdit(pop, "EditPOPPort", "<110>", 10);
    EditPOPPort->setMaximumWidth(80);
    popLayout->addRow("Port:", EditPOPPort);
    ComboPOPSecurity = NewSecurityBox(pop, "ComboPOPSecurity");
    popLayout->addRow("Security:", ComboPOPSecurity);
    EditPOPTrustedCert = NewEdit(pop, "EditPOPTrustedCert", "<SHA-256 fingerprint>", 255);
    popLayout->addRow("Trusted certificate:", EditPOPTrustedCert);
    grid->addWidget(pop, 1, 0);

    auto* smtp = new QGroupBox(" SMTP-Server ", this);
    smtp->setObjectName("GroupSMTP");
    auto* smtpLayout = new QFormLayout(smtp);
    EditSMPTServer = NewEdit(smtp, "EditSMPTServer", "<smtp.example.com>", 40);
    smtpLayout->addRow("Server name:", EditSMPTServer);
    EditSMPTPort = NewEdit(smtp, "EditSMPTPort", "<25>", 10);
    EditSMPTPort->setMaximumWidth(80);
    smtpLayout->addRow("Port", EditSMPTPort);
    CBSMTPIdent = NewCheck(smtp, "CBSMTPIdent", "Identification like POP3 server");
    smtpLayout->addRow(CBSMTPIdent);
    ComboSMTPSecurity = NewSecurityBox(smtp, "ComboSMTPSecurity");
    smtpLayout->addRow("Security:", ComboSMTPSecurity);
    EditSMTPUser = NewEdit(smtp, "EditSMTPUser", "<your_account>", 255);
    smtpLayout->addRow("User name:", EditSMTPUser);
    EditSMTPPassword = NewEdit(smtp, "EditSMTPPassword", "<your_password>", 255);
    EditSMTPPassword->setEchoMode(QLineEdit::Password);
    smtpLayout->addRow("Password:", EditSMTPPassword);
    CBSMTPPlainAuth = NewCheck(smtp, "CBSMTPPlainAuth", "Password also without encryption");
    smtpLayout->addRow(CBSMTPPlainAuth);
    EditSMTPTrustedCert = NewEdit(smtp, "EditSMTPTrustedCert", "<SHA-256 fingerprint>", 255);
    smtpLayout->addRow("Trusted certificate:", EditSMTPTrustedCert);
    grid->addWidget(smtp, 1, 1);
    main->addLayout(grid);

    auto* mailHelp = NewLink(this, "LinkMailHelp", "Additional help for POP3- and SMTP installation");
    main->addWidget(mailHelp);
    LabelConvert = new QLabel("No converter for converting RTF- to HTML-format was found at your system. "
                              "Editing and printout is limited therefor. ",
                              this);
    LabelConvert->setObjectName("LabelConvert");
    LabelConvert->setStyleSheet("color: red");
    LabelConvert->setWordWrap(true);
    main->addWidget(LabelConvert);

    // Each callback of the host may be absent, so the lambdas below check it first, and the button
    // or link then does nothing.
    const TSetEditorHost& host = rules_.Host();
    auto showHelp = [&host] {
        if (host.ShowHelp)
            host.ShowHelp(SetEditorHelpContext);
    };
    auto other = [&host] {
        if (host.OtherEntry)
            host.OtherEntry();
    };
    // The Entry button and the menu's Other entry item do the same thing.
    connect(btnEntry, &QPushButton::clicked, this, other);
    connect(otherEntry, &QAction::triggered, this, other);
    connect(newEntry, &QAction::triggered, this, &TFormDFUSet::MINewEntryClick);
    connect(copyEntry, &QAction::triggered, this, &TFormDFUSet::MICopyEntryClick);
    connect(deleteEntry, &QAction::triggered, this, &TFormDFUSet::MIDeleteEntryClick);
    connect(BtnSave, &QPushButton::clicked, this, &TFormDFUSet::BtnSaveClick);
    connect(btnHelp, &QPushButton::clicked, this, showHelp);
    // Cancel goes through the reject override, the same path as Escape and closing the window, so
    // the rules are asked before the dialog closes.
    connect(btnCancel, &QPushButton::clicked, this, &TFormDFUSet::reject);
    connect(btnOK, &QPushButton::clicked, this, &TFormDFUSet::BtnOKApplyClick);
    connect(btnRASEdit, &QPushButton::clicked, this, [&host] {
        if (host.StartDialUpManager)
            host.StartDialUpManager();
    });
    // Both help links open the same help context as the Help button.
    connect(rasHelp, &QLabel::linkActivated, this, showHelp);
    connect(mailHelp, &QLabel::linkActivated, this, showHelp);
}

// Edits report only textEdited, which user typing emits but setText does not, so LoadControls
// needs no blockers for them. The boxes connected through currentIndexChanged, valueChanged or
// toggled also fire on programmatic changes, which is why LoadControls blocks their signals.
void TFormDFUSet::ConnectControls()
{
    for (QLineEdit* edit : findChildren<QLineEdit*>())
        if (edit->objectName().startsWith("Edit"))
            connect(edit, &QLineEdit::textEdited, this, &TFormDFUSet::EditChanged);
    for (QComboBox* box : {CharSetComboBox, EncodingComboBox})
        connect(box, &QComboBox::currentIndexChanged, this, &TFormDFUSet::EditChanged);
    connect(CBSMTPIdent, &QCheckBox::toggled, this, &TFormDFUSet::EditChanged);
    connect(CBSMTPPlainAuth, &QCheckBox::toggled, this, &TFormDFUSet::EditChanged);
    // The security boxes use activated, which is emitted only on a user choice, so they are left
    // out of the blockers in LoadControls. Their reaction runs through Run, so whatever the rules
    // change in the fields is shown afterwards.
    connect(ComboPOPSecurity, &QComboBox::activated, this, [this](int choice) {
        Run([this, choice] { rules_.POPSecurityChanged(choice); });
    });
    connect(ComboSMTPSecurity, &QComboBox::activated, this, [this](int choice) {
        Run([this, choice] { rules_.SMTPSecurityChanged(choice); });
    });
    // These controls report their specific change to the rules instead of Changed, then enable
    // Save directly.
    connect(SpinEditTimeOut, &QSpinBox::valueChanged, this, [this](int seconds) {
        rules_.TimeoutChanged(seconds);
        BtnSave->setEnabled(true);
    });
    connect(ComboBoxEntries, &QComboBox::currentIndexChanged, this, [this](int index) {
        rules_.EntryChanged(index);
        BtnSave->setEnabled(true);
    });
    connect(CBLANAccess, &QCheckBox::toggled, this, [this](bool checked) {
        rules_.LANAccessChanged(checked);
        // The LAN choice can change whether the entry list is usable, so its enabled state is
        // asked for again.
        ComboBoxEntries->setEnabled(rules_.EntriesEnabled());
        BtnSave->setEnabled(true);
    });
    connect(CBCheckerAcc, &QCheckBox::toggled, this, [this](bool checked) {
        rules_.CheckerAccChanged(checked);
        BtnSave->setEnabled(true);
    });
}

// Shared by the edits, the character set and encoding boxes and the two SMTP check boxes. It only
// marks the change; control values reach the fields when Run reads them before a command.
void TFormDFUSet::EditChanged()
{
    rules_.Changed();
    BtnSave->setEnabled(true);
}

// Each show activates the rules first and then reloads, so a dialog shown again displays the
// rules' current fields, not what the controls held when it was hidden.
void TFormDFUSet::showEvent(QShowEvent* event)
{
    rules_.Activate();
    LoadControls();
    QDialog::showEvent(event);
}

void TFormDFUSet::LoadControls()
{
    // Each edit is paired with its field in the table below, so adding an edit means adding a pair
    // here and an assignment in ReadControls.
    const TSetFields& f = rules_.Fields();
    const std::initializer_list<std::pair<QLineEdit*, const std::string*>> edits = {
        {EditIniDescript, &f.IniDescript}, {EditMailMax, &f.MailMax},        {EditLMailAddress, &f.MailAddress},
        {EditLMailName, &f.MailName},      {EditRetAddress, &f.RetAddress},  {EditPOPServer, &f.POPServer},
        {EditPOPUser, &f.POPUser},         {EditPOPPassword, &f.POPPassword}, {EditPOPPort, &f.POPPort},
        {EditSMPTServer, &f.SMTPServer},   {EditSMPTPort, &f.SMTPPort},
        {EditPOPTrustedCert, &f.POPTrustedCert}, {EditSMTPTrustedCert, &f.SMTPTrustedCert},
        {EditSMTPUser, &f.SMTPUser},       {EditSMTPPassword, &f.SMTPPassword},
    };
    for (const auto& edit : edits)
        edit.first->setText(Q(*edit.second));
    {
        // Signals are blocked inside this scope only, so setting values does not report changes or
        // enable Save; the blockers release at the closing brace.
        const QSignalBlocker b1(SpinEditTimeOut), b2(ComboBoxEntries), b3(CBLANAccess), b4(CBCheckerAcc),
            b5(CharSetComboBox), b6(EncodingComboBox), b7(CBSMTPIdent), b8(CBSMTPPlainAuth);
        SpinEditTimeOut->setValue(f.Timeout);
        // An entry index past the list shows no selection: a RASService of 3 with two entries
        // gives -1, which ReadControls then stores back.
        ComboBoxEntries->setCurrentIndex(f.RASService < ComboBoxEntries->count() ? f.RASService : -1);
        CBLANAccess->setChecked(f.LANAccess);
        CBCheckerAcc->setChecked(f.CheckerAcc);
        CharSetComboBox->setCurrentIndex(f.CharSet);
        EncodingComboBox->setCurrentIndex(f.Encoding);
        CBSMTPIdent->setChecked(f.SMTPIdent);
        CBSMTPPlainAuth->setChecked(f.SMTPAuthWithoutTLS);
        ComboPOPSecurity->setCurrentIndex(f.POPSecurity);
        ComboSMTPSecurity->setCurrentIndex(f.SMTPSecurity);
    }
    // Enabled states and the caption come from the rules after the values are set, so Save
    // reflects the rules' view rather than the load itself.
    ComboBoxEntries->setEnabled(rules_.EntriesEnabled());
    setWindowTitle(Q(rules_.Caption()));
    BtnSave->setEnabled(rules_.SaveEnabled());
}

// Copies every control, touched or not, so the fields match the form exactly when a command runs.
void TFormDFUSet::ReadControls()
{
    TSetFields& f = rules_.Fields();
    f.IniDescript = S(EditIniDescript->text());
    f.MailMax = S(EditMailMax->text());
    f.Timeout = SpinEditTimeOut->value();
    f.RASService = ComboBoxEntries->currentIndex();
    f.LANAccess = CBLANAccess->isChecked();
    f.CharSet = CharSetComboBox->currentIndex();
    f.Encoding = EncodingComboBox->currentIndex();
    f.MailAddress = S(EditLMailAddress->text());
    f.MailName = S(EditLMailName->text());
    f.RetAddress = S(EditRetAddress->text());
    f.POPServer = S(EditPOPServer->text());
    f.POPUser = S(EditPOPUser->text());
    f.POPPassword = S(EditPOPPassword->text());
    f.POPPort = S(EditPOPPort->text());
    f.SMTPServer = S(EditSMPTServer->text());
    f.SMTPPort = S(EditSMPTPort->text());
    f.SMTPIdent = CBSMTPIdent->isChecked();
    f.CheckerAcc = CBCheckerAcc->isChecked();
    f.POPSecurity = ComboPOPSecurity->currentIndex();
    f.POPTrustedCert = S(EditPOPTrustedCert->text());
    f.SMTPSecurity = ComboSMTPSecurity->currentIndex();
    f.SMTPTrustedCert = S(EditSMTPTrustedCert->text());
    f.SMTPUser = S(EditSMTPUser->text());
    f.SMTPPassword = S(EditSMTPPassword->text());
    f.SMTPAuthWithoutTLS = CBSMTPPlainAuth->isChecked();
}

// The order is read, run, load. Reading first lets the command see unsaved edits, and loading even
// after a failure shows whatever state the rules kept or restored. The result is false only when
// the command raised.
bool TFormDFUSet::Run(const std::function<void()>& command)
{
    ReadControls();
    const bool done = RunShowingError(dialogs_, command);
    LoadControls();
    return done;
}

void TFormDFUSet::BtnSaveClick()
{
    Run([this] { rules_.Save(); });
}

void TFormDFUSet::BtnOKApplyClick()
{
    // The dialog closes only when applying raised no error; QDialog::accept is called directly.
    if (Run([this] { rules_.OkApply(); }))
        QDialog::accept();
}

void TFormDFUSet::reject()
{
    // The dialog closes only when CloseQuery raised no error; otherwise it stays open with the
    // error shown.
    if (Run([this] { rules_.CloseQuery(); }))
        QDialog::reject();
}

void TFormDFUSet::MINewEntryClick()
{
    Run([this] { rules_.NewEntry(); });
}

void TFormDFUSet::MICopyEntryClick()
{
    Run([this] { rules_.CopyEntry(); });
}

void TFormDFUSet::MIDeleteEntryClick()
{
    // The flag is set only when DeleteEntry returned; if it raised, Run shows the error and the
    // flag stays false.
    bool deleted = false;
    Run([this, &deleted] { deleted = rules_.DeleteEntry(); });
    // Closes through QDialog::reject directly, bypassing the override, so CloseQuery is not asked
    // after a deletion.
    if (deleted)
        QDialog::reject();
}

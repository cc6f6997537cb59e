// The team archive in the window: its address in the user's settings and the dialog that keeps
// it, and the Team tab of the Downloads window without a server that answers.
#include "SimRig.h"
#include "app/Commands.h"
#include "app/TeamArchiveSetting.h"
#include "app/TeamPusher.h"
#include "archive/ArchiveWriter.h"
#include "widgets/main/DownloadsDialog.h"
#include "widgets/main/MainWindow.h"
#include "widgets/main/TeamArchiveDialog.h"
#include "widgets/main/TeamDownloadsPanel.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class FakeTeamSetting final : public ITeamArchiveSetting {
public:
    QString stored() const override { return kept; }
    void store(const QString& uri) override {
        kept = uri;
        ++stores;
    }
    QString kept;
    int stores = 0;
};

// LOGDUMP_TEAM_ARCHIVE for one case.
struct TeamVariable {
    explicit TeamVariable(const QByteArray& value) { qputenv(kTeamArchiveVariable, value); }
    ~TeamVariable() { qunsetenv(kTeamArchiveVariable); }
};

// A port nothing listens on: the connection is refused at once.
const QString kNobodyListens = QStringLiteral("postgresql://tech@127.0.0.1:1/survey");

} // namespace

TEST(TeamArchiveSetting, AnAddressWithAPasswordIsRefusedAndNotKept) {
    const struct {
        const char* uri;
        const char* kept; // nullptr: refused, the setting left as it was
    } cases[] = {
        {"postgresql://tech@office:5432/survey?sslmode=require",
         "postgresql://tech@office:5432/survey?sslmode=require"},
        {"  postgresql://tech@office/survey  ", "postgresql://tech@office/survey"},
        {"", ""}, // no team archive
        {"postgresql://tech:Secret99@office/survey", nullptr},
        {"postgresql://office/survey?password=Secret99", nullptr},
        {"mysql://tech@office/survey", nullptr},
        {"office", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri);
        FakeTeamSetting setting;
        setting.kept = QStringLiteral("postgresql://before@office/survey");
        const std::optional<QString> problem =
            storeTeamArchiveAddress(setting, QString::fromLatin1(c.uri));
        if (c.kept) {
            EXPECT_FALSE(problem) << problem->toStdString();
            EXPECT_EQ(setting.kept, QString::fromLatin1(c.kept));
        } else {
            ASSERT_TRUE(problem);
            EXPECT_TRUE(problem->startsWith(QStringLiteral("Team archive: ")))
                << problem->toStdString();
            EXPECT_FALSE(problem->contains(QStringLiteral("Secret99")));
            EXPECT_EQ(setting.stores, 0);
        }
    }
}

TEST(TeamArchiveSetting, KeptInTheSettingsFileAndTheVariableWins) {
    QTemporaryDir dir;
    SettingsTeamArchiveSetting setting(dir.filePath(QStringLiteral("settings.ini")));
    EXPECT_EQ(teamArchiveAddress(setting), QString());
    setting.store(QStringLiteral("postgresql://tech@office/survey"));
    // Another object on the same file: what the next start reads.
    SettingsTeamArchiveSetting again(dir.filePath(QStringLiteral("settings.ini")));
    EXPECT_EQ(again.stored(), QStringLiteral("postgresql://tech@office/survey"));
    EXPECT_EQ(teamArchiveAddress(again), QStringLiteral("postgresql://tech@office/survey"));
    {
        const TeamVariable variable("postgresql://tech@test-server/survey");
        EXPECT_EQ(teamArchiveAddress(again),
                  QStringLiteral("postgresql://tech@test-server/survey"));
    }
    {
        const TeamVariable empty("");
        EXPECT_EQ(teamArchiveAddress(again), QStringLiteral("postgresql://tech@office/survey"));
    }
    again.store(QString());
    EXPECT_EQ(setting.stored(), QString());
}

TEST(TeamArchiveDialog, RefusesAPasswordOnOkAndOnTestWithoutTheNetwork) {
    FakeTeamSetting setting;
    setting.kept = QStringLiteral("postgresql://tech@office/survey");
    TeamArchiveDialog dialog(setting);
    EXPECT_EQ(dialog.uriEdit()->text(), setting.kept);
    EXPECT_EQ(dialog.uriEdit()->objectName(), QStringLiteral("teamArchiveUri"));

    dialog.uriEdit()->setText(QStringLiteral("postgresql://tech:Secret99@office/survey"));
    dialog.testConnectionButton()->click();
    EXPECT_FALSE(dialog.testing()); // refused before any connection is tried
    EXPECT_TRUE(dialog.status()->isVisibleTo(&dialog));
    EXPECT_TRUE(dialog.status()->text().startsWith(QStringLiteral("Team archive: ")));
    EXPECT_FALSE(dialog.status()->text().contains(QStringLiteral("Secret99")));

    dialog.status()->clear();
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(setting.stores, 0);
    EXPECT_FALSE(dialog.status()->text().isEmpty());

    dialog.uriEdit()->setText(QStringLiteral("postgresql://tech@new-office/survey"));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(setting.kept, QStringLiteral("postgresql://tech@new-office/survey"));
}

TEST(TeamArchiveDialog, TestConnectionAnswersInTheDialogWhileTheWindowGoesOn) {
    FakeTeamSetting setting;
    const TeamVariable variable("postgresql://tech:Secret99@office/survey");
    TeamArchiveDialog dialog(setting);
    // The variable's note never repeats its password.
    const QLabel* note = dialog.findChild<QLabel*>(QStringLiteral("teamArchiveVariableNote"));
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->text().contains(QLatin1String(kTeamArchiveVariable)));
    EXPECT_FALSE(note->text().contains(QStringLiteral("Secret99")));

    dialog.uriEdit()->setText(kNobodyListens);
    dialog.testConnectionButton()->click();
    EXPECT_TRUE(dialog.testing());
    EXPECT_FALSE(dialog.testConnectionButton()->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.testing(), 20000);
    EXPECT_TRUE(dialog.testConnectionButton()->isEnabled());
    EXPECT_TRUE(dialog.status()->text().startsWith(QStringLiteral("Team archive: ")))
        << dialog.status()->text().toStdString();

    QDir().mkpath(QStringLiteral("screenshots"));
    dialog.show();
    EXPECT_TRUE(dialog.grab().save(
        QDir::current().filePath(QStringLiteral("screenshots/team-archive-dialog.png"))));
}

TEST(DownloadsWindow, TheTeamTabWithoutAnAnsweringServer) {
    QTemporaryDir dir;
    SimRig viewer;
    DownloadsDialog dialog(viewer.app, dir.filePath(QStringLiteral("archive.sqlite")));
    TeamDownloadsPanel* team = dialog.teamPanel();
    dialog.tabs()->setCurrentWidget(team);

    // No team archive set: the tab says how to set one up.
    EXPECT_TRUE(team->status()->text().contains(QStringLiteral("Options / Team archive...")));
    EXPECT_FALSE(team->list()->isEnabled());
    EXPECT_FALSE(dialog.openButton()->isEnabled());
    EXPECT_FALSE(dialog.deleteButton()->isEnabled());
    QDir().mkpath(QStringLiteral("screenshots"));
    dialog.show();
    EXPECT_TRUE(dialog.grab().save(
        QDir::current().filePath(QStringLiteral("screenshots/team-tab-unset.png"))));

    // A server that does not answer: the window goes on, and the tab says why there is no list.
    dialog.useTeamArchive(kNobodyListens);
    EXPECT_TRUE(team->busy());
    EXPECT_TRUE(team->list()->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!team->busy(), 20000);
    EXPECT_TRUE(team->status()->text().startsWith(QStringLiteral("Team archive: ")))
        << team->status()->text().toStdString();
    EXPECT_EQ(team->list()->rowCount(), 0);
    EXPECT_FALSE(dialog.deleteButton()->isEnabled());

    // A date that is none is refused before the server is asked.
    const struct {
        const char* from;
        const char* to;
        bool asks;
    } cases[] = {{"2026-12-01", "2026-12-10", true},
                 {"2026-13-01", "", false},
                 {"", "10.12.2026", false},
                 {"", "", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " " + c.to);
        team->fromFilter()->setText(QString::fromLatin1(c.from));
        team->toFilter()->setText(QString::fromLatin1(c.to));
        team->reload();
        EXPECT_EQ(team->busy(), c.asks);
        if (!c.asks) {
            EXPECT_TRUE(team->status()->text().startsWith(QStringLiteral("Dates as yyyy-mm-dd")));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!team->busy(), 20000);
    }
}

TEST(MainWindow, TellsOnceThatDownloadsWaitForAnUnreachableTeamArchive) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("archive.sqlite"));
    ArchiveWriter writer(path);
    for (const char* model : {"RVM600", "VX40"}) {
        sim::Scenario s;
        s.model = model;
        s.count = 6;
        SimRig rig(s);
        rig.app.setArchive(&writer);
        activateMainWindow(rig.app);
        readLog(rig.app);
    }
    ASSERT_TRUE(writer.flush(std::chrono::seconds(10)));

    SimRig rig;
    MainWindow form(rig.line, rig.clock, {}, rig.dialogs);
    EXPECT_FALSE(form.teamArchiveAction()->isEnabled()); // no place to keep an address yet
    form.useArchive(&writer);
    FakeTeamSetting setting;
    setting.kept = kNobodyListens;
    form.useTeamArchive(&setting);
    EXPECT_TRUE(form.teamArchiveAction()->isEnabled());
    ASSERT_TRUE(form.teamPusher());
    // The window is not held up: the line comes when the pusher's attempt has failed.
    QTRY_VERIFY_WITH_TIMEOUT(form.teamPusher()->attempts() >= 1, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(
        form.messages()->toPlainText().contains(QStringLiteral("Team archive: 2 downloads "
                                                               "waiting (cannot connect")),
        5000);
    // Another attempt (as after a download) tells nothing new.
    form.teamPusher()->pushSoon();
    QTRY_VERIFY_WITH_TIMEOUT(form.teamPusher()->attempts() >= 2, 20000);
    QCoreApplication::processEvents();
    EXPECT_EQ(form.messages()->toPlainText().count(QStringLiteral("Team archive:")), 1)
        << form.messages()->toPlainText().toStdString();
    form.useTeamArchive(nullptr); // the pusher goes before the writer it asks
}

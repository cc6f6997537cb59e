// logdump-cli and the team archive: push, list --team and show --team as a technician and the
// office run them, two laptops at once, and a server that goes away in the middle.
#include "TeamServer.h"
#include "archive/Archive.h"
#include "archive/TeamArchive.h"

#include <QDir>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

const QString kScript = QStringLiteral(LOGDUMP_SOURCE_DIR "/tools/pg-test-server.sh");

QStringList pushArgs(const QString& archive, const QString& uri) {
    return {QStringLiteral("archive"),   QStringLiteral("push"),
            QStringLiteral("--archive"), archive,
            QStringLiteral("--team"),    uri};
}

// Downloads that are whole: as many rows as the download counts (its titles and the row no
// record filled among them).
int wholeDownloads(TeamDatabase& db) {
    return db
        .sql(QStringLiteral("SELECT count(*) FROM logdump_download d WHERE d.table_rows ="
                            " (SELECT count(*) FROM logdump_row r WHERE r.download_id = d.id)"))
        .toInt();
}

} // namespace

class TeamCli : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(db.ready()) << "no test server (tools/pg-test-server.sh)";
        localPath = dir.filePath(QStringLiteral("local.sqlite"));
    }
    TeamDatabase db;
    QTemporaryDir dir;
    QString localPath;
};

TEST_F(TeamCli, PushListAndShowAsForTheLocalArchive) {
    {
        Archive local(localPath, QStringLiteral("local"));
        putDownload(local, downloadWith(25, QStringLiteral("2026-12-09T10:00:00+01:00")));
        putDownload(local, downloadWith(7, QStringLiteral("2026-12-10T10:00:00+01:00")));
    }
    CliRun push = runCli(pushArgs(localPath, db.uri()));
    EXPECT_EQ(push.exitCode, 0) << push.err;
    EXPECT_EQ(push.err, "Sent 2, already there 0\n");
    push = runCli(pushArgs(localPath, db.uri()));
    EXPECT_EQ(push.exitCode, 0) << push.err;
    EXPECT_EQ(push.err, "Sent 0, already there 0\n");

    // --team alone: the address from the environment.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LOGDUMP_TEAM_ARCHIVE"), db.uri());
    const CliRun list = runCli({"archive", "list", "--team"}, env);
    ASSERT_EQ(list.exitCode, 0) << list.err;
    const CliRun localList = runCli({"archive", "list", "--archive", localPath});
    const QStringList teamLines = QString::fromStdString(list.out).split('\n', Qt::SkipEmptyParts);
    const QStringList localLines =
        QString::fromStdString(localList.out).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(teamLines.size(), 3) << list.out;
    ASSERT_EQ(localLines.size(), 3) << localList.out;
    EXPECT_EQ(teamLines[0], localLines[0] + QStringLiteral("\tcomputer\tuser"));
    for (int i = 1; i < 3; ++i) {
        QStringList team = teamLines[i].split('\t');
        QStringList local = localLines[i].split('\t');
        ASSERT_EQ(team.size(), local.size() + 2) << teamLines[i].toStdString();
        EXPECT_EQ(team.takeLast(), teamUserName());
        EXPECT_FALSE(team.takeLast().isEmpty()); // the computer
        team.removeFirst();                      // the ids are each archive's own
        local.removeFirst();
        EXPECT_EQ(team, local);
    }

    const QString teamId = teamLines[2].section('\t', 0, 0);
    const QString localId = localLines[2].section('\t', 0, 0);
    const QString teamSave = dir.filePath(QStringLiteral("team.Log"));
    const QString localSave = dir.filePath(QStringLiteral("local.Log"));
    const CliRun show =
        runCli({"archive", "show", teamId, "--team", db.uri(), "--save", teamSave, "--stats"});
    const CliRun localShow = runCli(
        {"archive", "show", localId, "--archive", localPath, "--save", localSave, "--stats"});
    EXPECT_EQ(show.exitCode, 0) << show.err;
    EXPECT_EQ(show.out, localShow.out);
    EXPECT_FALSE(show.out.empty());
    QFile saved(teamSave);
    QFile localSaved(localSave);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly) && localSaved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), localSaved.readAll());
    // The save from the team archive went into no local download.
    const CliRun after = runCli({"archive", "list", "--archive", localPath});
    EXPECT_EQ(after.out.find("team.Log"), std::string::npos) << after.out;

    const CliRun missing = runCli({"archive", "show", "999999", "--team", db.uri()});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("No download 999999 in the team archive"), std::string::npos)
        << missing.err;
}

TEST_F(TeamCli, WithoutAUsableTeamArchiveItSaysWhy) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("LOGDUMP_TEAM_ARCHIVE"));
    struct Case {
        QStringList arguments;
        int exitCode;
        const char* told;
    };
    const Case cases[] = {
        {{"archive", "push", "--archive", localPath}, 2, "No team archive"},
        {{"archive", "list", "--team"}, 2, "No team archive"},
        {{"archive", "show", "1", "--team"}, 2, "No team archive"},
        {{"archive", "push", "--team", "postgresql://tech:s3cret@127.0.0.1/x"}, 2, "password file"},
        {{"archive", "list", "--team", "postgresql://127.0.0.1/x?bogus=1"}, 2, "bogus"},
        {{"archive", "push", "--archive", localPath, "--team",
          "postgresql://tech@127.0.0.1:1/x?connect_timeout=2"},
         1,
         "Team archive: cannot connect"},
        {{"archive", "push", "--team", db.uri(), "--stats"}, 2, "usage:"},
    };
    for (const Case& c : cases) {
        const CliRun run = runCli(c.arguments, env);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments.join(' ').toStdString() << run.err;
        EXPECT_NE(run.err.find(c.told), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("s3cret"), std::string::npos) << run.err;
    }
    EXPECT_FALSE(QFile::exists(localPath)); // nothing made just to look
}

TEST_F(TeamCli, TwoLaptopsPushingTheSameDownloadsAtOnceLeaveOneCopyEach) {
    constexpr int kDownloads = 20;
    {
        Archive local(localPath, QStringLiteral("local"));
        for (int i = 0; i < kDownloads; ++i)
            putDownload(local, downloadWith(300, QStringLiteral("2026-12-10T08:%1:00+01:00")
                                                     .arg(i, 2, 10, QLatin1Char('0'))));
    }
    const QString copy = dir.filePath(QStringLiteral("copy.sqlite"));
    ASSERT_TRUE(QFile::copy(localPath, copy));
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QProcess* first = startCli(pushArgs(localPath, db.uri()), env);
    QProcess* second = startCli(pushArgs(copy, db.uri()), env);
    const CliRun a = finishCli(first);
    const CliRun b = finishCli(second);
    ASSERT_EQ(a.exitCode, 0) << a.err;
    ASSERT_EQ(b.exitCode, 0) << b.err;
    int sentA = 0, thereA = 0, sentB = 0, thereB = 0;
    ASSERT_EQ(std::sscanf(a.err.c_str(), "Sent %d, already there %d", &sentA, &thereA), 2);
    ASSERT_EQ(std::sscanf(b.err.c_str(), "Sent %d, already there %d", &sentB, &thereB), 2);
    EXPECT_EQ(sentA + sentB, kDownloads);
    EXPECT_EQ(thereA + thereB, kDownloads);
    EXPECT_EQ(db.sql(QStringLiteral("SELECT count(*) FROM logdump_download")).toInt(), kDownloads);
    EXPECT_EQ(wholeDownloads(db), kDownloads);
}

// A server of its own: stopping it must not disturb the cases running beside this one.
TEST(TeamCliServerGone, AServerStoppedInTheMiddleLosesNothingAndGetsNothingTwice) {
    QTemporaryDir dir;
    const QString serverDir = dir.filePath(QStringLiteral("server"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("bash"), {kScript, "start", serverDir}), 0);
    struct Stop {
        QString dir;
        ~Stop() { QProcess::execute(QStringLiteral("bash"), {kScript, "stop", dir}); }
    } stop{serverDir};
    const QString serverFile = serverDir + QStringLiteral("/server.env");
    const QString localPath = dir.filePath(QStringLiteral("local.sqlite"));
    constexpr int kDownloads = 40;
    {
        Archive local(localPath, QStringLiteral("local"));
        for (int i = 0; i < kDownloads; ++i)
            putDownload(local, downloadWith(4000, QStringLiteral("2026-12-10T08:%1:00+01:00")
                                                      .arg(i, 2, 10, QLatin1Char('0'))));
    }
    int sentBefore = 0;
    {
        TeamDatabase db(serverFile);
        ASSERT_TRUE(db.ready());
        QProcess* push =
            startCli(pushArgs(localPath, db.uri()), QProcessEnvironment::systemEnvironment());
        // Stopped once the first downloads are in.
        for (int i = 0; i < 600 && push->state() != QProcess::NotRunning; ++i) {
            if (db.sql(QStringLiteral("SELECT to_regclass('logdump_download') IS NOT NULL"))
                    .toBool() &&
                db.sql(QStringLiteral("SELECT count(*) FROM logdump_download")).toInt() >= 2)
                break;
            QThread::msleep(50);
        }
        QSqlDatabase::database(QStringLiteral("team-test-db"), false).close();
        ASSERT_EQ(QProcess::execute(QStringLiteral("bash"), {kScript, "pause", serverDir}), 0);
        const CliRun run = finishCli(push);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        // After what the client library and Qt say of the lost connection themselves.
        EXPECT_NE(run.err.find("Team archive: cannot send"), std::string::npos) << run.err;
        ASSERT_EQ(QProcess::execute(QStringLiteral("bash"), {kScript, "resume", serverDir}), 0);
        sentBefore = db.sql(QStringLiteral("SELECT count(*) FROM logdump_download")).toInt();
        EXPECT_LT(sentBefore, kDownloads) << "the push ended before the server was stopped";
        EXPECT_EQ(wholeDownloads(db), sentBefore); // none half-written

        const CliRun again = runCli(pushArgs(localPath, db.uri()));
        EXPECT_EQ(again.exitCode, 0) << again.err;
        int sent = 0, there = 0;
        ASSERT_EQ(std::sscanf(again.err.c_str(), "Sent %d, already there %d", &sent, &there), 2);
        EXPECT_EQ(sent, kDownloads - sentBefore);
        EXPECT_LE(there, 1); // one committed whose mark the stop prevented, at most
        EXPECT_EQ(db.sql(QStringLiteral("SELECT count(*) FROM logdump_download")).toInt(),
                  kDownloads);
        EXPECT_EQ(wholeDownloads(db), kDownloads);
        QSqlDatabase::database(QStringLiteral("team-test-db"), false).close();
    }
}

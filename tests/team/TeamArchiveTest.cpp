// The team archive against a real PostgreSQL server: what a laptop sends arrives whole and once,
// whatever is in it, and an address or a server it cannot use is told without a password.
#include "archive/TeamArchive.h"

#include "TeamServer.h"
#include "archive/Archive.h"
#include "archive/ArchiveError.h"

#include <QTemporaryDir>
#include <QTemporaryFile>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>

namespace {

const QString kConnection = QStringLiteral("team-test");

std::string failureOf(const QString& uri) {
    try {
        TeamArchive team(uri, kConnection);
    } catch (const ArchiveError& e) {
        return e.what();
    }
    return "(none)";
}

void expectSame(const ArchivedDownload& sent, const ArchivedDownload& got) {
    EXPECT_EQ(got.summary.started, sent.summary.started);
    EXPECT_EQ(got.summary.port, sent.summary.port);
    EXPECT_EQ(got.summary.model, sent.summary.model);
    EXPECT_EQ(got.summary.serialNo, sent.summary.serialNo);
    EXPECT_EQ(got.summary.records, sent.summary.records);
    EXPECT_EQ(got.summary.announced, sent.summary.announced);
    EXPECT_EQ(got.summary.ended, sent.summary.ended);
    EXPECT_EQ(got.summary.savedPath, sent.summary.savedPath);
    EXPECT_EQ(got.identLine, sent.identLine);
    EXPECT_EQ(got.serialLine, sent.serialLine);
    EXPECT_EQ(got.tableRows, sent.tableRows);
    EXPECT_EQ(got.rows, sent.rows);
    EXPECT_EQ(got.memo, sent.memo);
    EXPECT_EQ(got.stream, sent.stream);
    ASSERT_EQ(got.saves.size(), sent.saves.size());
    for (size_t i = 0; i < got.saves.size(); ++i) {
        EXPECT_EQ(got.saves[i].path, sent.saves[i].path);
        EXPECT_EQ(got.saves[i].format, sent.saves[i].format);
        EXPECT_EQ(got.saves[i].savedAt, sent.saves[i].savedAt);
    }
}

} // namespace

TEST(TeamAddress, OnlyAnAddressWithoutPasswordIsTaken) {
    struct Case {
        const char* uri;
        const char* problem; // a part of the message; nullptr: none
    };
    const Case cases[] = {
        {"postgresql://tech@office.example:5432/surveys?sslmode=require", nullptr},
        {"postgres://tech@office.example/surveys", nullptr},
        {"postgresql://office.example/surveys?sslmode=verify-full&sslrootcert=/etc/ca.pem"
         "&connect_timeout=5",
         nullptr},
        {"postgresql://[::1]:5433/surveys", nullptr},
        {"postgresql://tech:s3cret@office.example/surveys", "password file"},
        {"postgresql://tech:@office.example/surveys", "password file"},
        {"postgresql://tech@office.example/surveys?password=s3cret", "password file"},
        {"mysql://tech@office.example/surveys", "no postgresql:// URI"},
        {"office.example", "no postgresql:// URI"},
        {"", "no postgresql:// URI"},
        {"postgresql://tech@office.example/surveys/more", "no postgresql:// URI"},
        {"postgresql://tech@office.example/surveys?host=/tmp", "does not pass on: host"},
        {"postgresql://tech@office.example/surveys?sslmode=require%3Bpassword%3Ds3cret",
         "holds a ';'"},
    };
    for (const Case& c : cases) {
        const std::optional<QString> problem = teamAddressProblem(QString::fromUtf8(c.uri));
        if (!c.problem) {
            EXPECT_FALSE(problem) << c.uri << ": " << problem->toStdString();
            continue;
        }
        ASSERT_TRUE(problem) << c.uri;
        EXPECT_TRUE(problem->startsWith(QLatin1String("Team archive: "))) << problem->toStdString();
        EXPECT_TRUE(problem->contains(QLatin1String(c.problem))) << problem->toStdString();
        EXPECT_FALSE(problem->contains(QLatin1String("s3cret"))) << problem->toStdString();
    }
}

TEST(TeamHash, EveryPartOfTheContentCounts) {
    ArchivedDownload base;
    base.summary.model = "test model";
    base.summary.started = QStringLiteral("2026-12-10T06:12:44+01:00");
    base.serialLine = "SN = 2000-1234";
    base.rows = {{"No.", "Rl"}, {}, {"1", "ab", "c"}};
    const QString hash = downloadHash(base);
    EXPECT_EQ(hash.size(), 64);

    // What is no part of the identity leaves the hash as it is: the same download sent from
    // another computer, saved or not, with its memo.
    ArchivedDownload same = base;
    same.summary.id = 99;
    same.summary.port = QStringLiteral("COM7");
    same.memo = {"note"};
    same.saves.push_back({QStringLiteral("/a.Log"), QStringLiteral("text log"), QString()});
    EXPECT_EQ(downloadHash(same), hash);

    const std::vector<std::function<void(ArchivedDownload&)>> changes = {
        [](ArchivedDownload& d) { d.summary.model = "LR 2001"; },
        [](ArchivedDownload& d) { d.serialLine = "SN = 2000-1235"; },
        [](ArchivedDownload& d) {
            d.summary.started = QStringLiteral("2026-12-10T06:12:45+01:00");
        },
        [](ArchivedDownload& d) { d.rows[2][1] = "aa"; },
        [](ArchivedDownload& d) {
            d.rows[2] = {"1", "a", "bc"};
        }, // the same bytes, cut elsewhere
        [](ArchivedDownload& d) {
            d.rows[2] = {"1", "abc"};
        },
        [](ArchivedDownload& d) { d.rows.push_back({}); },
        [](ArchivedDownload& d) {
            d.rows.push_back({"2", "x", "y"});
        },
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        ArchivedDownload changed = base;
        changes[i](changed);
        EXPECT_NE(downloadHash(changed), hash) << "change " << i;
    }
}

class TeamArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(db.ready()) << "no test server (tools/pg-test-server.sh)";
        localPath = dir.filePath(QStringLiteral("local.sqlite"));
    }
    TeamDatabase db;
    QTemporaryDir dir;
    QString localPath;
};

TEST_F(TeamArchiveTest, EachDownloadArrivesWholeAndOnceFromAnyComputer) {
    qint64 writing = 0;
    std::vector<ArchivedDownload> sent;
    {
        Archive local(localPath, QStringLiteral("local"));
        LocalDownload complete = downloadWith(1200, QStringLiteral("2026-12-09T10:00:00+01:00"));
        complete.saves = {{QStringLiteral("/home/tech/a.Log"), QStringLiteral("text log"),
                           QStringLiteral("2026-12-09T10:05:00+01:00")},
                          {QStringLiteral("/home/tech/a.xlsx"), QStringLiteral("workbook"),
                           QStringLiteral("2026-12-09T10:06:00+01:00")}};
        putDownload(local, complete);
        LocalDownload interrupted = downloadWith(3, QStringLiteral("2026-12-10T08:00:00+01:00"));
        interrupted.ending = DownloadEnding::Interrupted;
        putDownload(local, interrupted);
        LocalDownload stopped = downloadWith(0, QStringLiteral("2026-12-10T09:00:00+01:00"));
        stopped.ending = DownloadEnding::Stopped;
        putDownload(local, stopped);
        writing = putDownload(local, downloadWith(5, QStringLiteral("2026-12-10T10:00:00+01:00")));
        EXPECT_EQ(waitingForTeam(local, writing), 3);
        EXPECT_EQ(waitingForTeam(local), 4);

        TeamArchive team(db.uri(), kConnection);
        const PushOutcome first =
            team.push(local, QStringLiteral("laptop-1"), QStringLiteral("anna"), writing);
        EXPECT_EQ(first.sent, 3);
        EXPECT_EQ(first.alreadyThere, 0);
        EXPECT_EQ(waitingForTeam(local, writing), 0);
        const PushOutcome again =
            team.push(local, QStringLiteral("laptop-1"), QStringLiteral("anna"), writing);
        EXPECT_EQ(again.sent + again.alreadyThere, 0);
        for (const DownloadSummary& s : local.list())
            if (s.id != writing)
                sent.push_back(*local.load(s.id));

        const std::vector<TeamDownloadSummary> list = team.list();
        ASSERT_EQ(list.size(), 3u);
        for (size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(list[i].computer, QStringLiteral("laptop-1"));
            EXPECT_EQ(list[i].user, QStringLiteral("anna"));
            const std::optional<ArchivedDownload> got = team.load(list[i].download.id);
            ASSERT_TRUE(got);
            expectSame(sent[i], *got); // both newest first
        }
        EXPECT_FALSE(team.load(list.front().download.id + 1000));
    }
    // The same archive copied to another laptop, and this laptop's marks lost: nothing new.
    const QString copy = dir.filePath(QStringLiteral("copy.sqlite"));
    ASSERT_TRUE(QFile::copy(localPath, copy));
    {
        Archive other(copy, QStringLiteral("other"));
        QSqlQuery forget(QSqlDatabase::database(QStringLiteral("other")));
        ASSERT_TRUE(forget.exec(QStringLiteral("DELETE FROM team_sent")));
        TeamArchive team(db.uri(), kConnection);
        const PushOutcome outcome =
            team.push(other, QStringLiteral("laptop-2"), QStringLiteral("ben"), writing);
        EXPECT_EQ(outcome.sent, 0);
        EXPECT_EQ(outcome.alreadyThere, 3);
        // The download left out then (it was being written) goes out now, once.
        EXPECT_EQ(team.push(other, QStringLiteral("laptop-2"), QStringLiteral("ben")).sent, 1);
        EXPECT_EQ(team.list().size(), 4u);
    }
    EXPECT_EQ(db.sql(QStringLiteral("SELECT count(*) FROM logdump_row")).toInt(),
              (1200 + 2) + (3 + 2) + (0 + 2) + (5 + 2)); // the titles and a row no record filled
}

TEST_F(TeamArchiveTest, ADownloadSentWhileStillBeingWrittenGoesOutAgainWhenItEnds) {
    Archive local(localPath, QStringLiteral("local"));
    LocalDownload d = downloadWith(2, QStringLiteral("2026-12-10T08:00:00+01:00"));
    d.ending = DownloadEnding::Interrupted;
    const qint64 id = putDownload(local, d); // the window is still writing it
    TeamArchive team(db.uri(), kConnection);
    EXPECT_EQ(team.push(local, QStringLiteral("pc"), QStringLiteral("u")).sent, 1);
    local.begin();
    local.putRows(id, 4, {{"3", "120", "0.5"}});
    local.setCounts(id, 3, 5);
    local.endDownload(id, DownloadEnding::Complete);
    local.commit();
    EXPECT_EQ(waitingForTeam(local), 1);
    EXPECT_EQ(team.push(local, QStringLiteral("pc"), QStringLiteral("u")).sent, 1);
    EXPECT_EQ(waitingForTeam(local), 0);
    const std::vector<TeamDownloadSummary> list = team.list();
    ASSERT_EQ(list.size(), 2u);
    QStringList endings{list[0].download.ended, list[1].download.ended};
    endings.sort();
    EXPECT_EQ(endings, (QStringList{QStringLiteral("complete"), QStringLiteral("interrupted")}));
}

TEST_F(TeamArchiveTest, TextsThatLookLikeSqlAreStoredAsWritten) {
    const std::vector<std::string> hostile = {
        "'); DROP TABLE logdump_download; --", "Robert'); DELETE FROM logdump_row WHERE (''='",
        "$1 ? :name \\ \\\\ \\x41 E'\\n'",     std::string("nul\0byte\xff\x80", 10),
        "\"quoted\" ; SELECT pg_sleep(10);",
    };
    Archive local(localPath, QStringLiteral("local"));
    for (size_t i = 0; i < hostile.size(); ++i) {
        LocalDownload d = downloadWith(2, QStringLiteral("2026-12-10T08:00:0%1+01:00").arg(i));
        d.model = "test model " + std::to_string(i); // the model is text: valid UTF-8 only
        d.identLine = hostile[i];
        d.serialLine = "SN = " + hostile[i];
        d.rows[2][5] = hostile[i];
        d.memo = {hostile[i]};
        d.stream = hostile[i];
        d.saves = {{QString::fromUtf8("/tmp/'; DROP TABLE logdump_save; --.Log"),
                    QStringLiteral("text log"), QString::fromUtf8("2026-12-10T08:00:00+01:00")}};
        putDownload(local, d);
    }
    TeamArchive team(db.uri(), kConnection);
    const QString hostileName = QString::fromUtf8("o'brien\\'; DROP TABLE logdump_schema; --");
    EXPECT_EQ(team.push(local, hostileName, hostileName).sent, static_cast<int>(hostile.size()));
    const std::vector<TeamDownloadSummary> list = team.list();
    ASSERT_EQ(list.size(), hostile.size());
    for (const TeamDownloadSummary& line : list) {
        EXPECT_EQ(line.computer, hostileName);
        EXPECT_EQ(line.user, hostileName);
        const std::optional<ArchivedDownload> got = team.load(line.download.id);
        ASSERT_TRUE(got);
        bool found = false;
        for (const DownloadSummary& s : local.list())
            if (s.started == got->summary.started) {
                expectSame(*local.load(s.id), *got);
                found = true;
            }
        EXPECT_TRUE(found);
    }
    // A filter is a value too.
    TeamFilter filter;
    filter.serial = "'); DROP TABLE";
    EXPECT_EQ(team.list(filter).size(), 1u);
    filter.serial = "' OR ''='";
    EXPECT_EQ(team.list(filter).size(), 0u);
}

TEST_F(TeamArchiveTest, TheListIsFilteredBySerialUserAndDays) {
    Archive local(localPath, QStringLiteral("local"));
    struct Sent {
        const char* started;
        const char* serial;
        const char* user;
    };
    const Sent sent[] = {
        {"2026-12-01T23:30:00+01:00", "SN = 2000-1111", "anna"},
        {"2026-12-02T00:30:00+01:00", "SN = 2000-2222", "Anna.K"},
        {"2026-12-05T12:00:00-05:00", "SN = 3000-1111", "ben"},
    };
    TeamArchive team(db.uri(), kConnection);
    for (const Sent& s : sent) {
        LocalDownload d = downloadWith(1, QString::fromLatin1(s.started));
        d.serialLine = s.serial;
        putDownload(local, d);
        team.push(local, QStringLiteral("pc"), QString::fromLatin1(s.user));
    }
    struct Case {
        TeamFilter filter;
        std::vector<int> expected; // indexes into sent, newest first
    };
    const Case cases[] = {
        {{}, {2, 1, 0}},
        {{"1111", {}, {}, {}}, {2, 0}},
        {{"2000-", {}, {}, {}}, {1, 0}},
        {{"9999", {}, {}, {}}, {}},
        {{{}, QStringLiteral("anna"), {}, {}}, {1, 0}}, // any case
        {{{}, QStringLiteral("BEN"), {}, {}}, {2}},
        {{{}, {}, QStringLiteral("2026-12-02"), {}}, {2, 1}}, // the day the technician saw
        {{{}, {}, {}, QStringLiteral("2026-12-01")}, {0}},
        {{{}, {}, QStringLiteral("2026-12-02"), QStringLiteral("2026-12-05")}, {2, 1}},
        {{"1111", QStringLiteral("ann"), QStringLiteral("2026-12-01"),
          QStringLiteral("2026-12-31")},
         {0}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        std::vector<int> got;
        for (const TeamDownloadSummary& line : team.list(cases[i].filter))
            for (int k = 0; k < 3; ++k)
                if (line.download.started == QString::fromLatin1(sent[k].started))
                    got.push_back(k);
        EXPECT_EQ(got, cases[i].expected) << "case " << i;
    }
    TeamFilter notADay;
    notADay.from = QStringLiteral("2026-13-01");
    EXPECT_THROW(team.list(notADay), ArchiveError);
}

TEST_F(TeamArchiveTest, ATeamArchiveOfANewerProgramIsRefusedUntouched) {
    { TeamArchive team(db.uri(), kConnection); }
    EXPECT_EQ(db.sql(QStringLiteral("SELECT max(version) FROM logdump_schema")).toInt(),
              TeamArchive::kVersion);
    db.sql(QStringLiteral("UPDATE logdump_schema SET version = 7"));
    const std::string failure = failureOf(db.uri());
    EXPECT_EQ(failure.rfind("Team archive: ", 0), 0u) << failure;
    EXPECT_NE(failure.find("newer version"), std::string::npos) << failure;
    EXPECT_NE(failure.find("schema 7"), std::string::npos) << failure;
    EXPECT_EQ(db.sql(QStringLiteral("SELECT max(version) FROM logdump_schema")).toInt(), 7);
}

TEST_F(TeamArchiveTest, AWriterRoleWithoutRightsToCreateSendsIntoTablesMadeByHand) {
    const QString writer = db.name() + QStringLiteral("_w");
    // As the README tells the administrator: the tables by hand, a role that may add and read.
    db.sql(QString::fromLatin1(kTeamSchemaSql));
    db.sql(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD 'writer-pw'").arg(writer));
    db.sql(QStringLiteral("REVOKE CREATE ON SCHEMA public FROM PUBLIC"));
    db.sql(QStringLiteral("GRANT SELECT, INSERT ON logdump_schema, logdump_download, logdump_row,"
                          " logdump_memo, logdump_stream, logdump_save TO %1")
               .arg(writer));
    db.sql(QStringLiteral("GRANT USAGE ON SEQUENCE logdump_download_id_seq TO %1").arg(writer));
    QTemporaryFile pgpass;
    ASSERT_TRUE(pgpass.open());
    pgpass.write(QStringLiteral("127.0.0.1:%1:*:%2:writer-pw\n").arg(db.port(), writer).toUtf8());
    pgpass.flush();
    qputenv("PGPASSFILE", pgpass.fileName().toLocal8Bit());
    const QString uri =
        QStringLiteral("postgresql://%1@127.0.0.1:%2/%3").arg(writer, db.port(), db.name());
    {
        Archive local(localPath, QStringLiteral("local"));
        putDownload(local, downloadWith(10, QStringLiteral("2026-12-10T08:00:00+01:00")));
        TeamArchive team(uri, kConnection);
        EXPECT_EQ(team.push(local, QStringLiteral("pc"), QStringLiteral("u")).sent, 1);
        EXPECT_EQ(team.list().size(), 1u);
    }
    // Without the tables, such a role is told that they cannot be made.
    db.sql(QStringLiteral("DROP TABLE logdump_save, logdump_stream, logdump_memo, logdump_row,"
                          " logdump_download, logdump_schema"));
    const std::string failure = failureOf(uri);
    EXPECT_NE(failure.find("cannot make its tables"), std::string::npos) << failure;
    qputenv("PGPASSFILE", db.fact("PGPASSFILE").toLocal8Bit());
    db.sql(QStringLiteral("DROP ROLE %1").arg(writer)); // its rights went with the tables
}

TEST_F(TeamArchiveTest, AServerItCannotUseIsToldWithoutThePassword) {
    QTemporaryFile wrong;
    ASSERT_TRUE(wrong.open());
    wrong.write(QStringLiteral("127.0.0.1:%1:*:%2:not-the-password-42\n")
                    .arg(db.port(), db.user())
                    .toUtf8());
    wrong.flush();
    struct Case {
        const char* what;
        QString uri;
        bool wrongPassword;
        const char* reason; // a part of the message
    };
    const Case cases[] = {
        {"wrong password", db.uri(), true, "password authentication failed"},
        {"unknown database",
         QStringLiteral("postgresql://%1@127.0.0.1:%2/no_such_db").arg(db.user(), db.port()), false,
         "no_such_db"},
        {"TLS asked for, the server has none", db.uri(QStringLiteral("sslmode=require")), false,
         "SSL"},
        {"nothing listening", QStringLiteral("postgresql://%1@127.0.0.1:1/x").arg(db.user()), false,
         "cannot connect"},
    };
    for (const Case& c : cases) {
        qputenv("PGPASSFILE",
                (c.wrongPassword ? wrong.fileName() : db.fact("PGPASSFILE")).toLocal8Bit());
        const std::string failure = failureOf(c.uri);
        EXPECT_EQ(failure.rfind("Team archive: cannot connect: ", 0), 0u)
            << c.what << ": " << failure;
        EXPECT_NE(failure.find(c.reason), std::string::npos) << c.what << ": " << failure;
        EXPECT_EQ(failure.find("not-the-password-42"), std::string::npos) << failure;
        EXPECT_EQ(failure.find(db.password().toStdString()), std::string::npos) << failure;
        EXPECT_EQ(failure.find('\n'), std::string::npos) << failure;
    }
    qputenv("PGPASSFILE", db.fact("PGPASSFILE").toLocal8Bit());
    // The connection of a failed attempt is gone: the name can be used again.
    EXPECT_NO_THROW(TeamArchive(db.uri(), kConnection));
}

// The sequence runner on a real UDP channel through the exchange core,
// against a socat echo and the test's own loopback peers.

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <memory>
#include <string>
#include <vector>

#include "comm/IComm.h"
#include "exchange/Exchange.h"
#include "sequence/Runner.h"
#include "support/NetPeers.h"
#include "support/QtApp.h"

namespace sequence {
namespace {

using nettest::Bytes;
using nettest::FreePort;
using nettest::Socat;
using nettest::UdpPeer;
using testsupport::SpinUntil;

const std::string kHead = "format = \"ovelin-sequence\"\nversion = 1\n";

struct Record {
    Verdict verdict = Verdict::Waiting;
    Failure failure = Failure::None;
    std::string label;
    std::vector<std::uint64_t> iterations;
    std::uint32_t attempt = 0;
    Bytes sent;
    Bytes received;
    std::size_t firstDifference = 0;
    msgtext::Bindings captures;
};

// A front end of the runner's own: it owns the channel and the exchange,
// hands the exchange's events to the runner and writes down every verdict
// (the waiting ones apart).
class Rig : public exchange::ExchangeListener, public RunListener {
public:
    Rig(const std::string& text, std::uint16_t port) : core(*this) {
        nettest::WindowThread window;
        ParsedSequence parsed = ParseSequence(kHead + text);
        for (const FileError& error : parsed.errors) ADD_FAILURE() << ErrorText(error, "test.toml", Language::English);
        sequence = std::move(parsed.sequence);
        channel = exchange::MakeChannel(exchange::ChannelKind::Udp);
        EXPECT_FALSE(exchange::OpenChannel(*channel, {exchange::ChannelKind::Udp, {}, {}, 0x7F000001u, port}));
        EXPECT_FALSE(core.Listen(*channel));
        runner = std::make_unique<Runner>(sequence, core, *channel, *this, 1000);
    }
    ~Rig() override { runner.reset(); }

    // Runs the sequence to its end; `peer` is called on every turn of the
    // event loop meanwhile.
    bool Run(const std::function<void()>& peer = {}, int timeoutMs = 20000) {
        runner->Start();
        return SpinUntil(
            [&] {
                if (peer) peer();
                return ended;
            },
            timeoutMs);
    }

    void OnReply(const exchange::ReplyEvent& e) override { runner->OnReply(e); }
    void OnChunk(const exchange::ChunkEvent& e) override { runner->OnChunk(e); }
    void OnTimeout(const exchange::TimeoutEvent& e) override { runner->OnTimeout(e); }
    void OnLogFailed(const std::string&, int) override { }

    void OnStep(const StepReport& r) override {
        if (r.verdict == Verdict::Waiting) {
            ++waiting;
            return;
        }
        Record record{r.verdict,
                      r.failure,
                      std::string(r.label),
                      {r.iterations.begin(), r.iterations.end()},
                      r.attempt,
                      {r.sent.begin(), r.sent.end()},
                      {r.received.begin(), r.received.end()},
                      r.firstDifference,
                      r.captures != nullptr ? *r.captures : msgtext::Bindings()};
        records.push_back(std::move(record));
    }
    void OnRunEnded(const RunSummary& s) override {
        summary = s;
        ended = true;
    }

    std::vector<Verdict> Verdicts() const {
        std::vector<Verdict> verdicts;
        for (const Record& r : records) verdicts.push_back(r.verdict);
        return verdicts;
    }

    Sequence sequence;
    std::unique_ptr<Comm::IComm> channel;
    exchange::Exchange core;
    std::unique_ptr<Runner> runner;
    std::vector<Record> records;
    std::size_t waiting = 0;
    RunSummary summary;
    bool ended = false;
};

// A hundred frames numbered by the repeat's counter, each answered by the
// echo and matched against the same number: every frame carries its own
// transaction number, and every step passes.
TEST(Runner, UdpEchoRepeatOfAHundredWithATransactionCounter) {
    Socat socat;
    const std::uint16_t port = FreePort(SOCK_DGRAM);
    ASSERT_TRUE(socat.StartUdpEcho(port));
    Rig rig(R"(
[[step]]
name = "numbered"
repeat = 100
counter = "n"
counter-bytes = 2
counter-start = 1
  [[step.step]]
  send = "AA {n} 01"
  expect = "AA {n} {tail:1}"
)",
            port);
    ASSERT_TRUE(rig.Run());
    ASSERT_EQ(rig.records.size(), 100u);
    for (std::size_t i = 0; i < rig.records.size(); ++i) {
        const Record& r = rig.records[i];
        const auto n = static_cast<std::uint8_t>(i + 1);
        EXPECT_EQ(r.verdict, Verdict::Pass) << i;
        EXPECT_EQ(r.label, "1.1");
        EXPECT_EQ(r.iterations, std::vector<std::uint64_t>{i + 1});
        EXPECT_EQ(r.sent, (Bytes{0xAA, 0x00, n, 0x01})) << i;
        EXPECT_EQ(r.received, r.sent);
        EXPECT_EQ(r.captures.at("tail"), Bytes{0x01});
    }
    EXPECT_EQ(rig.waiting, 100u);
    EXPECT_EQ(rig.summary.passed, 100u);
    EXPECT_FALSE(rig.summary.stopped);
    EXPECT_EQ(rig.core.Stats().Sent(), 100u);
}

// Silence is what expect-none wants, with or without a frame before it;
// an answer fails it with what came.
TEST(Runner, ExpectNoneAgainstASilentPortAndAnEcho) {
    UdpPeer silent;
    ASSERT_TRUE(silent.ok());
    const std::string steps = R"(
[[step]]
send = "01 02"
expect-none = 200
[[step]]
expect-none = 150
)";
    Rig quiet(steps, silent.Port());
    ASSERT_TRUE(quiet.Run());
    EXPECT_EQ(quiet.Verdicts(), (std::vector<Verdict>{Verdict::Pass, Verdict::Pass}));
    Bytes got;
    EXPECT_TRUE(silent.TryReceive(got));
    EXPECT_EQ(got, (Bytes{0x01, 0x02}));

    Socat socat;
    const std::uint16_t port = FreePort(SOCK_DGRAM);
    ASSERT_TRUE(socat.StartUdpEcho(port));
    Rig echoed(steps, port);
    ASSERT_TRUE(echoed.Run());
    ASSERT_EQ(echoed.Verdicts(), (std::vector<Verdict>{Verdict::Fail, Verdict::Skipped}));
    EXPECT_EQ(echoed.records[0].failure, Failure::Arrived);
    EXPECT_EQ(echoed.records[0].received, (Bytes{0x01, 0x02}));
    EXPECT_EQ(echoed.summary.failed, 1u);
    EXPECT_EQ(echoed.summary.skipped, 1u);
}

// A peer that drops the first request and answers the second: "retry 2"
// passes on the second try, the failed try told as such.
TEST(Runner, RetryPassesOnTheSecondTryAgainstAPeerThatDropsTheFirst) {
    UdpPeer peer;
    ASSERT_TRUE(peer.ok());
    Rig rig(R"(
[[step]]
send = "10 20"
expect = "10 20"
timeout = 200
on-fail = "retry 2"
)",
            peer.Port());
    int requests = 0;
    ASSERT_TRUE(rig.Run([&] {
        Bytes got;
        std::uint16_t from = 0;
        if (peer.TryReceive(got, &from) && ++requests == 2) peer.SendTo(from, got);
    }));
    EXPECT_EQ(requests, 2);
    ASSERT_EQ(rig.Verdicts(), (std::vector<Verdict>{Verdict::Retrying, Verdict::Pass}));
    EXPECT_EQ(rig.records[0].failure, Failure::Timeout);
    EXPECT_EQ(rig.records[0].attempt, 1u);
    EXPECT_EQ(rig.records[1].attempt, 2u);
    EXPECT_EQ(rig.summary.passed, 1u);
    EXPECT_EQ(rig.summary.failed, 0u);
}

// What a failing step leaves of the run: stop skips the rest (a repeat
// once, not per iteration), continue runs it, and a retry that runs out
// stops.
TEST(Runner, OnFailDecidesWhatFollowsAFailure) {
    struct Case {
        const char* onFail;
        std::vector<Verdict> verdicts;
        std::vector<std::string> labels;
    };
    const std::vector<Case> cases = {
        {"stop", {Verdict::Fail, Verdict::Skipped, Verdict::Skipped}, {"1", "2", "3"}},
        {"continue", {Verdict::Fail, Verdict::Pass, Verdict::Pass, Verdict::Pass}, {"1", "2", "3.1", "3.1"}},
        {"retry 1", {Verdict::Retrying, Verdict::Fail, Verdict::Skipped, Verdict::Skipped}, {"1", "1", "2", "3"}},
    };
    Socat socat;
    const std::uint16_t port = FreePort(SOCK_DGRAM);
    ASSERT_TRUE(socat.StartUdpEcho(port));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.onFail);
        Rig rig(R"(
[[step]]
send = "01 02 03"
expect = "01 02 FF"
on-fail = ")" + std::string(c.onFail) +
                    R"("
[[step]]
send = "04"
expect = "04"
[[step]]
repeat = 2
  [[step.step]]
  send = "05"
  expect = "05"
)",
                port);
        ASSERT_TRUE(rig.Run());
        EXPECT_EQ(rig.Verdicts(), c.verdicts);
        std::vector<std::string> labels;
        for (const Record& r : rig.records) labels.push_back(r.label);
        EXPECT_EQ(labels, c.labels);
        const Record& failed = rig.records[0];
        EXPECT_EQ(failed.failure, Failure::Mismatch);
        EXPECT_EQ(failed.received, (Bytes{0x01, 0x02, 0x03}));
        EXPECT_EQ(failed.firstDifference, 2u);
    }
}

// Stop while a frame is in flight: the frame ends by its reply (and
// passes), nothing more is sent, the rest is skipped.
TEST(Runner, StopEndsTheRunAfterTheFrameInFlight) {
    UdpPeer peer;
    ASSERT_TRUE(peer.ok());
    Rig rig(R"(
[[step]]
send = "01"
expect = "01"
[[step]]
send = "02"
expect = "02"
[[step]]
delay = 10
)",
            peer.Port());
    int requests = 0;
    ASSERT_TRUE(rig.Run([&] {
        Bytes got;
        std::uint16_t from = 0;
        if (!peer.TryReceive(got, &from)) return;
        ++requests;
        rig.runner->Stop();
        EXPECT_TRUE(rig.runner->Running());
        peer.SendTo(from, got);
    }));
    // Nothing more arrives once the run has ended.
    Bytes late;
    EXPECT_FALSE(peer.Receive(late, nullptr, 300));
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(rig.Verdicts(), (std::vector<Verdict>{Verdict::Pass, Verdict::Skipped, Verdict::Skipped}));
    EXPECT_TRUE(rig.summary.stopped);
    EXPECT_FALSE(rig.runner->Running());
}

}  // namespace
}  // namespace sequence

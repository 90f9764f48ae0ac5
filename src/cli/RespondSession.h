#pragma once

#include <QObject>

#include <memory>
#include <string>

#include "cli/Printer.h"
#include "cli/RespondRequest.h"
#include "cli/Session.h"
#include "responder/Responder.h"

namespace cli {

// One run of `respond` on the window thread's event loop: reads the rules,
// starts the responder on the channel asked for, prints every request and
// reply, and at the end the hits of each rule.
class RespondSession : public QObject, public responder::ResponderListener {
    Q_OBJECT
public:
    RespondSession(const RespondRequest& request, Printer::Sink out, Printer::Sink error);
    ~RespondSession() override;

    // Needs a QCoreApplication. Returns the exit status.
    int Run();

    void OnRequest(const responder::RequestEvent& event) override;
    void OnReplied(const responder::ReplyEvent& event) override;
    void OnChannelNote(const std::string& text) override;
    void OnLogFailed(const std::string& path, int err) override;

private:
    bool Load();
    std::string RuleName(std::size_t rule) const;
    void Finish();

    RespondRequest request;
    Printer::Sink out;
    Printer::Sink error;
    SessionFrame frame;
    std::unique_ptr<responder::Responder> responder;
    bool finished = false;
};

}  // namespace cli

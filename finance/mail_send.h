// "✉ Send": a printed document handed to the desktop's mail program with its PDF attached.
// Any screen that prints a document sends it the same way: it says how the PDF is made, how
// the message is made from the PDF's path, and how the send is kept.
#pragma once

#include <functional>
#include <string>

#include "pdf_module.h"
#include "quorvel.h"

class QWidget;

namespace mail_send {

inline constexpr const char* BUTTON = "✉ Send";
struct Sending {
    std::function<std::string(pdfs::PdfModule&)> pdf;             // writes the PDF, its path
    std::function<core::MailMessage(const std::string&)> message;  // from the PDF's path
    std::function<void(const core::MailMessage&)> record;          // the mail program took it
    std::function<void()> done;                                    // after the record (redraws)
};
// Makes the PDF and the message (an error box for a refusal), then runs the mail program
// (core::mail_command, no shell) without waiting for it. When it ends well the send is
// recorded; when none answers, a box says so and offers to open the folder with the PDF.
void send(QWidget* parent, Sending sending);
// The words of that box.
std::string not_answered(const std::string& pdf_path);

}  // namespace mail_send

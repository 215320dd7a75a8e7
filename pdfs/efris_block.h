// URA's printed e-invoice: a fiscalised invoice or an approved credit note laid out in the
// sections of URA's e-invoice (seller, URA information, buyer, goods, tax, summary), with
// the QR code of the address where anyone can check it with URA.
#pragma once

#include <QImage>
#include <string>

#include "quorvel.h"
#include "render.h"

namespace pdfs::detail {

// Whether the document prints as an e-invoice: an invoice or credit note with a fiscal number.
bool prints_as_e_invoice(const core::PrintedDocument& p);
// The e-invoice as a PDF in the pdf folder; returns the path written.
std::string e_invoice_pdf(const core::PrintedDocument& p, const Business& b);
// A QR code of the text, black on white with its quiet zone, `scale` pixels a module;
// refuses text too long for a QR code.
QImage qr_image(const std::string& text, int scale = 8);

}  // namespace pdfs::detail

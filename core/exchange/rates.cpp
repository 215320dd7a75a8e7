// Exchange rates read from a CSV file of date,currency,rate rows: all kept, or none.
#include "exchange/csv.h"
#include "store/store.h"

namespace core {

int import_exchange_rates(const std::string& path) {
    auto records = csv::read_file(path);
    if (records.empty()) throw Error("The file " + path + " holds no rates.");
    auto lower = [](std::string s) {
        for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return trim(s);
    };
    const auto& head = records.front();
    if (head.size() < 3 || lower(head[0]) != "date" || lower(head[1]) != "currency" || lower(head[2]) != "rate")
        throw Error(path + ": the first line must name the columns date,currency,rate.");
    return tx([&] {
        int n = 0;
        for (std::size_t i = 1; i < records.size(); ++i) {
            const auto& r = records[i];
            try {
                if (r.size() < 3) throw Error("a row needs a date, a currency and a rate.");
                auto rate = parse_number(trim(r[2]));
                if (!rate) throw Error("Not a rate: " + r[2]);
                set_exchange_rate(r[1], trim(r[0]), *rate);
            } catch (const Error& e) {
                throw Error(path + " row " + std::to_string(i) + ": " + e.what());
            }
            ++n;
        }
        return n;
    });
}

}  // namespace core

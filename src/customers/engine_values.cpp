#include "customers/engine_values.h"

namespace marbete {
namespace {

Date ToProgramDate(const dbase::Date& d) {
    return {d.year, d.month, d.day};
}

dbase::Date ToEngineDate(const Date& d) {
    return {d.year, d.month, d.day};
}

struct FromEngine {
    FieldValue operator()(const dbase::NoValue&) const { return NoValue{}; }
    FieldValue operator()(const std::string& text) const { return text; }
    FieldValue operator()(std::int64_t number) const { return number; }
    FieldValue operator()(double number) const { return number; }
    FieldValue operator()(const dbase::Currency& amount) const {
        return Currency{amount.tenThousandths};
    }
    FieldValue operator()(bool logical) const { return logical; }
    FieldValue operator()(const dbase::Date& date) const { return ToProgramDate(date); }
    FieldValue operator()(const dbase::DateTime& t) const {
        return DateTime{ToProgramDate(t.date), t.hour, t.minute, t.second, t.millisecond};
    }
};

struct ToEngine {
    dbase::Value operator()(const NoValue&) const { return dbase::NoValue{}; }
    dbase::Value operator()(const std::string& text) const { return text; }
    dbase::Value operator()(std::int64_t number) const { return number; }
    dbase::Value operator()(double number) const { return number; }
    dbase::Value operator()(const Currency& amount) const {
        return dbase::Currency{amount.tenThousandths};
    }
    dbase::Value operator()(bool logical) const { return logical; }
    dbase::Value operator()(const Date& date) const { return ToEngineDate(date); }
    dbase::Value operator()(const DateTime& t) const {
        return dbase::DateTime{ToEngineDate(t.date), t.hour, t.minute, t.second, t.millisecond};
    }
};

} // namespace

FieldValue ToFieldValue(const dbase::Value& value) {
    return std::visit(FromEngine{}, value);
}

dbase::Value ToEngineValue(const FieldValue& value) {
    return std::visit(ToEngine{}, value);
}

} // namespace marbete

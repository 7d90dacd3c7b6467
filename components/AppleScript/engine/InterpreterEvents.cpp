// The interpreter's side of talking to applications: application values, references to
// their objects (got only where a value is needed), commands sent as Apple events, whose
// tests, time-outs and transactions.

#include "engine/ApplicationObjects.h"
#include "engine/Display.h"
#include "engine/ErrorNumbers.h"
#include "engine/Interpreter.h"
#include "engine/TypeNames.h"
#include "engine/UnicodeText.h"

#include "CarbonCore/TryOr.h"

#include <cmath>

namespace AppleScript {

namespace {

constexpr FourCharCode kDirect = FOUR_CHAR_CODE("----");
constexpr FourCharCode kCoreSuite = FOUR_CHAR_CODE("core");
constexpr FourCharCode kGetData = FOUR_CHAR_CODE("getd");
constexpr FourCharCode kRequestedType = FOUR_CHAR_CODE("rtyp");
constexpr FourCharCode kSetData = FOUR_CHAR_CODE("setd");
constexpr FourCharCode kCountElements = FOUR_CHAR_CODE("cnte");
constexpr FourCharCode kData = FOUR_CHAR_CODE("data");
constexpr FourCharCode kObjectClass = FOUR_CHAR_CODE("kocl");
constexpr FourCharCode kMiscSuite = FOUR_CHAR_CODE("misc");
constexpr FourCharCode kBeginTransaction = FOUR_CHAR_CODE("begi");
constexpr FourCharCode kEndTransaction = FOUR_CHAR_CODE("endt");
constexpr FourCharCode kRequiredSuite = FOUR_CHAR_CODE("aevt");
constexpr FourCharCode kOpenApplication = FOUR_CHAR_CODE("oapp");

bool IsExaminedRooted(const Value& value)
{
    return IsExaminedObject(value) || (value.kind() == ValueKind::Reference && IsExaminedObject(RootOf(value)));
}

// The keyword of a parameter label («class abcd»).
FourCharCode KeywordOf(const std::u16string& label)
{
    auto code = PropertyCodeOf(Value::Text(label));
    return code ? *code : 0;
}

}  // namespace

// ---- values of application nodes

Value Interpreter::evalApplicationNode(const Node& node, Frame& frame)
{
    switch (node.kind) {
    case NodeKind::ApplicationRef: {
        Value argument = eval(*node.child(0), frame);
        if (argument.kind() != ValueKind::Text)
            throw CantMakeError(argument, Codes::Text);
        return MakeApplication(ApplicationSpecNamed(argument.text(), node.op == 1));
    }
    case NodeKind::CurrentApplication:
        return CurrentApplication();
    case NodeKind::AppCommand:
        return applicationCommand(node, frame);
    case NodeKind::AppProperty:
        if (ownsVariable(node, frame)) {
            const Variable* variable = variableNamed(frame, node.name);
            if (!variable || !variable->defined)
                throw VariableNotDefinedError(node.name);
            return variable->value;
        }
        if (namesClass(node, frame))
            return Value::Class(node.code);
        return propertyOf(node, propertyContainer(node, frame), frame, true);
    case NodeKind::RelativeElement: {
        Value object = specifier(node, frame);
        return IsApplicationObject(object) ? getObject(object, frame) : object;
    }
    default:
        throw ScriptError::Make(errSyntax, u"This construct can’t be evaluated.");
    }
}

Value Interpreter::specifier(const Node& node, Frame& frame)
{
    switch (node.kind) {
    case NodeKind::ElementIndex:
    case NodeKind::ElementRange:
    case NodeKind::ElementEvery:
    case NodeKind::ElementOrdinal: {
        if (node.flags & NodeFlags::ById)
            return eval(node, frame);
        ReferenceData ref = elementReference(node, frame);
        return elementOf(std::move(ref), node, frame, false);
    }
    case NodeKind::AppProperty:
        return propertyOf(node, propertyContainer(node, frame), frame, false);
    case NodeKind::PropertyRef:
        return evalProperty(node, frame, false);
    case NodeKind::Filter:
        return filterOf(node, frame);
    case NodeKind::Insertion:
        return makeReference(node, frame);
    case NodeKind::RelativeElement: {
        ReferenceData ref;
        ref.container = specifier(*node.child(0), frame);
        if (node.code == 0) {
            // before x / after x: an insertion location beside x
            ref.elementClass = Codes::Item;
            ref.form = KeyForm::Insertion;
            ref.key = Value::Constant(node.op == 1 ? AppCodes::After : AppCodes::Before);
        } else {
            ref.elementClass = node.code;
            ref.form = KeyForm::Relative;
            ref.key = Value::Constant(node.op == 1 ? AppCodes::Next : AppCodes::Previous);
        }
        if (!IsApplicationObject(ref.container))
            throw CantGetError(ReferenceValue(std::move(ref)));
        return ReferenceValue(std::move(ref));
    }
    default:
        return eval(node, frame);
    }
}

Value Interpreter::propertyContainer(const Node& property, Frame& frame)
{
    if (Value library = libraryForObject(property, frame); !library.isNothing())
        return library;
    // name after "use application": a property of the used application.
    if (Value used = usedApplicationForProperty(property, frame); !used.isNothing())
        return used;
    return containerOf(property.child(0), frame);
}

Value Interpreter::elementOf(ReferenceData ref, const Node& node, const Frame& frame, bool get)
{
    if (node.flags & NodeFlags::UniqueID)
        ref.form = KeyForm::UniqueID;
    else if (node.flags & NodeFlags::Named)
        ref.form = KeyForm::Name;
    if (IsApplicationObject(ref.container)) {
        // document "Notes" picks its document by name.
        if (ref.form == KeyForm::Index && ref.key.kind() == ValueKind::Text)
            ref.form = KeyForm::Name;
        Value object = ReferenceValue(std::move(ref));
        return get ? getObject(object, frame) : object;
    }
    if (ref.form == KeyForm::UniqueID || ref.form == KeyForm::Name || ref.container.kind() == ValueKind::Script
        || ref.container.kind() == ValueKind::Constant)
        throw CantGetError(ReferenceValue(std::move(ref)));
    return GetElement(ref, elementContext());
}

Value Interpreter::propertyOf(const Node& node, const Value& container, const Frame& frame, bool get)
{
    const auto folded = FoldCase(node.name);
    if (!IsApplicationObject(container)) {
        // A property term of an application on a value of the language: the language's own
        // property of that name, if it has one.
        if (node.kind == NodeKind::AppProperty && container.kind() == ValueKind::Record) {
            // A record from an application or an addition keeps the property's code.
            if (const Value* field = container.record()->find(PropertyKey(node.code).text()))
                return *field;
        }
        if (node.kind == NodeKind::AppProperty && !folded.empty()) {
            if (container.kind() == ValueKind::Script)
                return scriptProperty(container.script(), folded, container);
            return GetValueProperty(container, folded, elementContext());
        }
        ReferenceData ref;
        ref.form = KeyForm::Property;
        ref.key = PropertyKey(node.code);
        ref.container = container;
        throw CantGetError(ReferenceValue(std::move(ref)));
    }
    if (node.kind == NodeKind::PropertyRef && folded == u"contents")
        return get && !IsExaminedRooted(container) ? getObject(container, frame) : container;
    ReferenceData ref;
    ref.form = KeyForm::Property;
    ref.elementClass = Codes::Property;
    ref.container = container;
    if (node.kind == NodeKind::AppProperty) {
        ref.key = PropertyKey(node.code);
    } else {
        // A property written with the language's words (outside the application's terms):
        // its code when the application's terms or the language's know the name.
        auto words = PhraseWords(node.name);
        std::vector<std::u16string_view> views(words.begin(), words.end());
        size_t length = 0;
        std::optional<FourCharCode> code;
        if (auto spec = ApplicationSpecOf(ApplicationOf(container)))
            if (auto terms = TerminologyFor(*spec); (code = terms->findProperty(views, length)) && length != views.size())
                code.reset();
        if (!code)
            if ((code = BuiltInApplicationTerms()->findProperty(views, length)) && length != views.size())
                code.reset();
        ref.key = code ? PropertyKey(*code) : Value::Text(node.name);
    }
    Value object = ReferenceValue(std::move(ref));
    if (!get || IsExaminedRooted(object))
        return object;
    return getObject(object, frame);
}

// ---- whose tests

Value Interpreter::filterOf(const Node& node, Frame& frame)
{
    Value base = makeReference(*node.child(0), frame);
    if (!IsApplicationObject(base) || IsApplication(base)) {
        // Only an application's objects answer a filter; the language's own lists, records
        // and texts do not, so the reference cannot be got.
        const Node& test = *node.child(1);
        std::u16string testText;
        if (frame.script && frame.script->program()
            && test.range.end <= int32_t(frame.script->program()->source.size()))
            testText = frame.script->program()->source.substr(size_t(test.range.start),
                size_t(test.range.end - test.range.start));
        auto e = ScriptError::Make(errCantGet,
            u"Can’t get " + DisplayValue(base) + (node.op == 1 ? u" where " : u" whose ") + testText + u".");
        e.offendingObject = base;
        throw e;
    }
    Value test = buildTest(*node.child(1), frame);
    const ReferenceData& ref = *base.reference();
    ReferenceData filtered;
    filtered.elementClass = ref.elementClass;
    filtered.form = KeyForm::Test;
    filtered.key = std::move(test);
    filtered.container = ref.container;
    if (ref.form == KeyForm::Every)
        return ReferenceValue(std::move(filtered));
    // first paragraph whose …: the first of the paragraphs that pass.
    ReferenceData picked = ref;
    picked.container = ReferenceValue(std::move(filtered));
    return ReferenceValue(std::move(picked));
}

Value Interpreter::testOperand(const Node& node, Frame& frame)
{
    // Inside the clause, terms without a container belong to the object under test.
    frame.tellTargets.push_back(ExaminedObject());
    struct Pop {
        Frame& f;
        ~Pop() { f.tellTargets.pop_back(); }
    } pop{frame};
    Value value = specifier(node, frame);
    if (IsApplicationObject(value) || IsExaminedObject(value))
        return value;
    return resolve(value);
}

Value Interpreter::buildTest(const Node& test, Frame& frame)
{
    if (test.kind == NodeKind::Unary && UnaryOp(test.op) == UnaryOp::Not)
        return MakeLogical(AppCodes::Not, {buildTest(*test.child(0), frame)});
    if (test.kind == NodeKind::Binary) {
        const auto op = BinaryOp(test.op);
        if (op == BinaryOp::And || op == BinaryOp::Or)
            return MakeLogical(op == BinaryOp::And ? AppCodes::And : AppCodes::Or,
                {buildTest(*test.child(0), frame), buildTest(*test.child(1), frame)});
        FourCharCode code = 0;
        bool negate = false;
        bool swapped = false;
        switch (op) {
        case BinaryOp::Equal: code = AppCodes::Equals; break;
        case BinaryOp::NotEqual: code = AppCodes::Equals; negate = true; break;
        case BinaryOp::Less: code = AppCodes::LessThan; break;
        case BinaryOp::LessEqual: code = AppCodes::LessOrEqual; break;
        case BinaryOp::Greater: code = AppCodes::GreaterThan; break;
        case BinaryOp::GreaterEqual: code = AppCodes::GreaterOrEqual; break;
        case BinaryOp::StartsWith: code = AppCodes::BeginsWith; break;
        case BinaryOp::EndsWith: code = AppCodes::EndsWith; break;
        case BinaryOp::NotStartsWith: code = AppCodes::BeginsWith; negate = true; break;
        case BinaryOp::NotEndsWith: code = AppCodes::EndsWith; negate = true; break;
        case BinaryOp::Contains: code = AppCodes::Contains; break;
        case BinaryOp::NotContains: code = AppCodes::Contains; negate = true; break;
        case BinaryOp::IsIn: code = AppCodes::Contains; swapped = true; break;
        case BinaryOp::IsNotIn: code = AppCodes::Contains; swapped = true; negate = true; break;
        default: break;
        }
        if (code) {
            Value left = testOperand(*test.child(0), frame);
            Value right = testOperand(*test.child(1), frame);
            if (swapped)
                std::swap(left, right);
            // The object under test comes first: "x" = name reads as name = "x".
            if (!IsExaminedRooted(left) && IsExaminedRooted(right)) {
                switch (code) {
                case AppCodes::LessThan: code = AppCodes::GreaterThan; std::swap(left, right); break;
                case AppCodes::GreaterThan: code = AppCodes::LessThan; std::swap(left, right); break;
                case AppCodes::LessOrEqual: code = AppCodes::GreaterOrEqual; std::swap(left, right); break;
                case AppCodes::GreaterOrEqual: code = AppCodes::LessOrEqual; std::swap(left, right); break;
                case AppCodes::Equals: std::swap(left, right); break;
                default: break;
                }
            }
            Value comparison = MakeComparison(code, std::move(left), std::move(right));
            return negate ? MakeLogical(AppCodes::Not, {std::move(comparison)}) : comparison;
        }
    }
    // A property on its own (whose modified): the property is true.
    Value operand = testOperand(test, frame);
    if (IsExaminedRooted(operand))
        return MakeComparison(AppCodes::Equals, std::move(operand), Value::Boolean(true));
    auto e = ScriptError::Make(errCantGet, u"Can’t make " + DisplayValue(operand) + u" into a test.");
    e.offendingObject = operand;
    throw e;
}

// ---- commands

Value Interpreter::commandTarget(const Frame& frame) const
{
    if (!frame.tellTargets.empty()) {
        const Value& target = frame.tellTargets.back();
        if (IsApplicationObject(target) && !IsExaminedRooted(target))
            return ApplicationOf(target);
    }
    return defaultTarget_.isNothing() ? CurrentApplication() : defaultTarget_;
}

Value Interpreter::sendEvent(const Frame& frame, Value target, FourCharCode eventClass, FourCharCode eventID,
    std::vector<EventParameter> parameters, bool addition, Value subject)
{
    // Every command and event of a script leaves here: none while it is compiled or loaded.
    requireRun();
    if (target.isNothing())
        target = CurrentApplication();
    if (!bridge_) {
        // With nobody to send to, the current application takes its required events (run,
        // open, print, quit, reopen) and does nothing with them.
        auto current = ApplicationSpecOf(target);
        if (current && current->by == AppCodes::Current && eventClass == kRequiredSuite)
            return {};
        auto spec = ApplicationSpecOf(target);
        auto e = ScriptError::Make(errMessageNotUnderstood,
            (spec ? ApplicationDisplayName(*spec) : std::u16string(u"current application"))
                + u" got an error: No application can be reached from here.");
        throw e;
    }
    EventRequest request;
    request.target = std::move(target);
    request.eventClass = eventClass;
    request.eventID = eventID;
    request.parameters = std::move(parameters);
    request.timeoutTicks = timeoutTicks_;
    request.wantsReply = frame.considerations.applicationResponses;
    request.considerations = frame.considerations;
    request.transactionID = transactionID_;
    request.scriptingAddition = addition;
    request.interaction = interaction_;
    request.subject = std::move(subject);
    Value answer = bridge_->send(request);
    // A script object a command answers (load script) may hold initial values that wait:
    // the run evaluates them as it gets the object.
    if (answer.kind() == ValueKind::Script && answer.script()->initialValuesWait)
        settleWaiting(answer.script());
    return answer;
}

Value Interpreter::getObject(const Value& object, const Frame& frame, FourCharCode requestedType)
{
    if (IsApplication(object))
        return object;
    Value application = ApplicationOf(object);
    if (application.isNothing())
        throw CantGetError(object);
    std::vector<EventParameter> parameters{{kDirect, object}};
    if (requestedType != 0)
        parameters.push_back({kRequestedType, Value::Class(requestedType)});
    return sendEvent(frame, application, kCoreSuite, kGetData, std::move(parameters));
}

std::optional<Value> Interpreter::getAsRequested(const Node& node, Frame& frame, FourCharCode requestedType)
{
    // get x as y: the get itself asks for the type, when x is an element or property.
    if (node.kind == NodeKind::Command)
        return node.name == u"get" && node.child(0) && node.child(0)->kind != NodeKind::Command
            ? getAsRequested(*node.child(0), frame, requestedType)
            : std::nullopt;
    std::optional<Value> object = objectUngot(node, frame);
    if (!object || !IsUngotObject(*object))
        return object;
    return getObject(*object, frame, requestedType);
}

std::optional<Value> Interpreter::objectUngot(const Node& node, Frame& frame)
{
    switch (node.kind) {
    case NodeKind::ElementIndex:
        if (node.flags & NodeFlags::ById)
            return {};
        break;
    case NodeKind::ElementRange:
    case NodeKind::ElementEvery:
    case NodeKind::ElementOrdinal:
    case NodeKind::PropertyRef:
        break;
    case NodeKind::AppProperty:
        // A variable or a class written like a property is the language's own value.
        if (ownsVariable(node, frame) || namesClass(node, frame))
            return {};
        break;
    default:
        return {};
    }
    // A reference to an application's object comes back ungot; the language's own objects
    // come back as their values.
    return specifier(node, frame);
}

bool Interpreter::IsUngotObject(const Value& value)
{
    return IsApplicationObject(value) && !IsApplication(value) && !IsExaminedRooted(value);
}

const Value& Interpreter::settleSource(const Value& value, const Frame& frame)
{
    if (!ungotSource_ || &value != ungotSource_->value) [[likely]]
        return value;
    ungotSource_->value = nullptr;
    ungotSource_->got = getObject(value, frame);
    return *ungotSource_->got;
}

void Interpreter::setObject(const Value& object, const Value& value, const Frame& frame)
{
    Value application = ApplicationOf(object);
    // set selection of d to word 2 of text of d: a reference to an object of the application
    // whose object is set travels as it is, for the application to resolve; a reference to
    // another application's object is got first.
    if (ungotSource_ && &value == ungotSource_->value) {
        const auto target = ApplicationSpecOf(application);
        if (target && target == ApplicationSpecOf(ApplicationOf(value)) && !IsApplication(object))
            ungotSource_->value = nullptr;
        else
            return setObject(object, settleSource(value, frame), frame);
    }
    if (application.isNothing() || IsApplication(object))
        throw CantSetError(object, value);
    sendEvent(frame, application, kCoreSuite, kSetData, {{kDirect, object}, {kData, value}});
}

Value Interpreter::countObjects(const Value& object, const Frame& frame)
{
    FourCharCode elementClass = Codes::Item;
    if (object.kind() == ValueKind::Reference && !IsApplication(object))
        elementClass = object.reference()->elementClass;
    std::vector<EventParameter> parameters;
    if (!IsApplication(object))
        parameters.push_back({kDirect, object});
    parameters.push_back({kObjectClass, Value::Class(elementClass)});
    return sendEvent(frame, ApplicationOf(object), kCoreSuite, kCountElements, std::move(parameters));
}

Value Interpreter::applicationCommand(const Node& node, Frame& frame)
{
    const bool addition = node.op == 1;
    Value target = commandTarget(frame);
    // A scripting addition works on values: its parameters are got first. An application
    // gets references to its own objects as they are.
    auto argument = [&](const Node& n) { return addition ? eval(n, frame) : specifier(n, frame); };
    std::vector<EventParameter> parameters;
    // The object a tell block names, when it is not the application itself.
    const Value* toldObject = nullptr;
    if (!addition && !frame.tellTargets.empty()) {
        const Value& tell = frame.tellTargets.back();
        if (IsApplicationObject(tell) && !IsApplication(tell) && !IsExaminedRooted(tell))
            toldObject = &tell;
    }
    // The told object travels as the event's subject (tell document 1 to open {…}: the
    // document is asked to open the files), or, for a command without a direct parameter of
    // its own (tell document 1 to close), as that parameter.
    Value subject;
    if (const Node* direct = node.child(0)) {
        parameters.push_back({kDirect, argument(*direct)});
        if (toldObject)
            subject = *toldObject;
    } else if (toldObject) {
        parameters.push_back({kDirect, *toldObject});
    }
    for (size_t i = 0; i < node.labels().size(); ++i)
        parameters.push_back({KeywordOf(node.labels()[i]), argument(*node.child(i + 1))});
    if (addition && node.code == FOUR_CHAR_CODE("ears") && FourCharCode(node.integer) == FOUR_CHAR_CODE("ffdr")
        && !parameters.empty() && parameters.front().keyword == kDirect
        && parameters.front().value.kind() == ValueKind::Script) {
        // path to me asks the host for the running script's own file: the event says "me" with
        // a null direct parameter, which a host that runs saved scripts answers with the
        // script's file and any other host with its own.
        parameters.front().value = Value::Data(FOUR_CHAR_CODE("null"), {});
    }
    if (node.code == kRequiredSuite && FourCharCode(node.integer) == kOpenApplication && !parameters.empty()
        && IsApplication(parameters.front().value) && parameters.front().keyword == kDirect) {
        // run application "X": the application runs itself.
        Value application = parameters.front().value;
        parameters.erase(parameters.begin());
        return sendEvent(frame, application, node.code, FourCharCode(node.integer), std::move(parameters));
    }
    if (!addition) {
        const FourCharCode eventID = FourCharCode(node.integer);
        const bool toLibrary = (node.flags & NodeFlags::UseTarget) && !node.text.empty();
        // tell a script object: its handler for the event answers, or the command goes on.
        if (!toLibrary && !frame.tellTargets.empty() && frame.tellTargets.back().kind() == ValueKind::Script) {
            Value result;
            if (sendToScript(frame.tellTargets.back().script(), node.code, eventID, parameters, node.range, result))
                return result;
        }
        if (node.flags & NodeFlags::UseTarget)
            if (Value used = useTarget(node, frame); !used.isNothing())
                target = std::move(used);
        if (target.kind() == ValueKind::Script) {
            Value result;
            if (!sendToScript(target.script(), node.code, eventID, parameters, node.range, result))
                throw DoesNotUnderstandError(target, node.name);
            return result;
        }
    }
    return sendEvent(frame, target, node.code, FourCharCode(node.integer), std::move(parameters), addition,
                     std::move(subject));
}

// ---- statements

Interpreter::Flow Interpreter::execTimeout(const Node& node, Frame& frame)
{
    const double seconds = CoerceToReal(eval(*node.child(0), frame));
    const int32_t saved = timeoutTicks_;
    if (std::isnan(seconds) || seconds < 0)
        timeoutTicks_ = kNoTimeoutTicks;
    else
        timeoutTicks_ = seconds * 60 >= double(INT32_MAX) ? kNoTimeoutTicks : std::max<int32_t>(1, int32_t(seconds * 60));
    struct Restore {
        int32_t& ticks;
        int32_t saved;
        ~Restore() { ticks = saved; }
    } restore{timeoutTicks_, saved};
    return execBlock(*node.child(1), frame);
}

Interpreter::Flow Interpreter::execTransaction(const Node& node, Frame& frame)
{
    // The target application opens a transaction; every event inside carries its number, and
    // the transaction ends however the block ends.
    std::vector<EventParameter> parameters;
    if (const Node* session = node.child(0))
        parameters.push_back({kDirect, eval(*session, frame)});
    Value target = commandTarget(frame);
    Value answer = sendEvent(frame, target, kMiscSuite, kBeginTransaction, std::move(parameters));
    const int32_t saved = transactionID_;
    transactionID_ = answer.isNothing() ? 0 : CoerceToInteger(answer);
    Flow flow;
    try {
        flow = execBlock(*node.child(1), frame);
    } catch (...) {
        // The block's failure is the one thrown: an end of the transaction that fails as well
        // adds nothing to it.
        TryOr(false, [&] {
            sendEvent(frame, target, kMiscSuite, kEndTransaction, {});
            return true;
        });
        transactionID_ = saved;
        throw;
    }
    try {
        sendEvent(frame, target, kMiscSuite, kEndTransaction, {});
    } catch (...) {
        transactionID_ = saved;
        throw;
    }
    transactionID_ = saved;
    return flow;
}

}  // namespace AppleScript

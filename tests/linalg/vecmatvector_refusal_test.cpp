/*
 * Checks which element types each Vector member turns away with a TypeError, and that the error's
 * where text names the concrete type. checkRefusals<T> runs every member in its table on a vector
 * of zero and of three ones. It expects a refusal exactly when the type's name is in that member's
 * refusing set, and for other types it allows any error except a refusal. SHAPEKIT_VECMAT_TYPES
 * expands the check once per element type. spelled() builds the expected where text by putting the
 * type name in place of each standalone T. A second test pins a few fully spelled where texts,
 * including members that refuse through another member.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "common/builders.h"
#include "common/errortesting.h"
#include "linalg/vecmatvector.h"
#include "support/typeerror.h"

using namespace testkit;

namespace {

// Which element types refuse which member, as (member -> refusing types).
const std::set<std::string> kSixIntegral = {"char", "unsigned char", "short", "unsigned short", "int",
                                            "unsigned int"};
// char is missing here, so sse, var, std, sem, distance and householderVector run for char. Its
// variance then fails inside mean, which char refuses.
const std::set<std::string> kFiveIntegral = {"unsigned char", "short", "unsigned short", "int",
                                             "unsigned int"};
// int is also missing, so mad runs for both int and char.
const std::set<std::string> kFourIntegral = {"unsigned char", "short", "unsigned short",
                                             "unsigned int"};

template <typename T>
struct Case {
    const char* where;  // written with T, as in the error tables
    // Points to one of the sets above. A type not in the set must not be refused by this member.
    const std::set<std::string>* refusing;
    // Takes the vector by non-const reference, so one signature fits both normalize, which changes
    // the vector, and the const members.
    std::function<void(Vector<T>&)> call;
};

// The where text for one type, spelled out independently of the library.
std::string spelled(std::string pattern, const std::string& name) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // A T counts as standalone only when no letter or digit touches it on either side. The
        // cast keeps negative char values out of isalnum.
        const bool alone = pattern[i] == 'T' && (i == 0 || !std::isalnum((unsigned char)pattern[i - 1])) &&
                           (i + 1 == pattern.size() || !std::isalnum((unsigned char)pattern[i + 1]));
        out += alone ? name : std::string(1, pattern[i]);
    }
    return out;
}

template <typename T>
void checkRefusals() {
    // This same spelling is looked up in the refusing sets and appears in the expected message.
    const std::string name = ElementTraits<T>::name;
    // beta and out are captured by reference in the two householderVector lambdas, so they must be
    // declared in this scope.
    T beta{};
    Vector<T> out;
    const Case<T> cases[] = {
        {"T Vector<T>::mean()", &kSixIntegral, [](Vector<T>& v) { v.mean(); }},
        {"T Vector<T>::sse() const", &kFiveIntegral, [](Vector<T>& v) { v.sse(); }},
        {"T Vector<T>::var() const", &kFiveIntegral, [](Vector<T>& v) { v.var(); }},
        {"T Vector<T>::std() const", &kFiveIntegral, [](Vector<T>& v) { v.std(); }},
        {"T Vector<T>::sem(const bool) const", &kFiveIntegral, [](Vector<T>& v) { v.sem(true); }},
        {"T Vector<T>::mad() const", &kFourIntegral, [](Vector<T>& v) { v.mad(); }},
        {"T Vector<T>::norm() const", &kSixIntegral, [](Vector<T>& v) { v.norm(); }},
        {"T Vector<T>::norm() const", &kSixIntegral, [](Vector<T>& v) { v.angle(v); }},
        {"void Vector<T>::normalize()", &kSixIntegral, [](Vector<T>& v) { v.normalize(); }},
        {"T Vector<T>::distance(const Vector&) const", &kFiveIntegral,
         [](Vector<T>& v) { v.distance(v); }},
        {"T Vector<T>::epsilon()", &kSixIntegral, [](Vector<T>&) { Vector<T>::epsilon(); }},
        {"void Vector<T>::houseHolderVector(...)", &kFiveIntegral,
         [&](Vector<T>& v) { v.householderVector(beta); }},
        {"void Vector<T>::houseHolderVector(...)", &kFiveIntegral,
         [&](Vector<T>& v) { v.householderVector(out, beta); }},
    };
    for (const auto& c : cases) {
        const bool refused = c.refusing->count(name) > 0;
        // Empty and non-empty vectors: the refusal comes before any size check.
        for (int n : {0, 3}) {
            // The vector is filled with ones so that the three-element runs work on actual values.
            Vector<T> v(static_cast<unsigned>(n));
            v.setOnes();
            const std::string label = name + ", " + std::to_string(n) + " elements: " + c.where;
            if (refused) {
                // labelled(label) attaches the type, size and member to any failure, so you can
                // tell which case broke.
                expectError<TypeError>([&] { c.call(v); }, spelled(c.where, name),
                                       "Method not available for type '" + name + "'", labelled(label));
                // A refused case is complete at this point, so the check for an unexpected refusal
                // is skipped.
                continue;
            }
            // Any other error may come, but no refusal (char's variance fails
            // in its mean once there are values).
            const Raised r = raisedBy([&] { c.call(v); });
            // The check passes when nothing was raised or the error was not a TypeError. It also
            // passes for char with elements, where a TypeError from mean is expected.
            EXPECT_TRUE(!r || *r.type != typeid(TypeError) || (name == "char" && n > 0))
                << label << ": unexpected refusal " << r.where;
        }
    }
}

TEST(VectorRefusalTest, EachTypeRefusesExactlyItsMembers) {
// SHAPEKIT_VECMAT_TYPES applies SHAPEKIT_CHECK to each element type. The #undef keeps the helper
// macro from leaking past this test.
#define SHAPEKIT_CHECK(T) checkRefusals<T>();
    SHAPEKIT_VECMAT_TYPES(SHAPEKIT_CHECK)
#undef SHAPEKIT_CHECK
}

// Each row pairs one call with its fully spelled where text and message, so the type substitution
// is checked without going through spelled().
TEST(VectorRefusalTest, WhereTextsNameTheConcreteType) {
    const struct {
        std::function<void()> call;
        std::string where, what;
    } cases[] = {
        {[] { Vector<unsigned short>().norm(); }, "unsigned short Vector<unsigned short>::norm() const",
         "Method not available for type 'unsigned short'"},
        {[] { Vector<char>().norm(); }, "char Vector<char>::norm() const", "Method not available for type 'char'"},
        {[] { Vector<int>().mean(); }, "int Vector<int>::mean()", "Method not available for type 'int'"},
        {[] { Vector<int>().normalize(); }, "void Vector<int>::normalize()", "Method not available for type 'int'"},
        {[] { Vector<unsigned char>().distance(Vector<unsigned char>()); },
         "unsigned char Vector<unsigned char>::distance(const Vector&) const",
         "Method not available for type 'unsigned char'"},
        {[] { Vector<unsigned int>().sem(false); }, "unsigned int Vector<unsigned int>::sem(const bool) const",
         "Method not available for type 'unsigned int'"},
        {[] { Vector<int>::epsilon(); }, "int Vector<int>::epsilon()", "Method not available for type 'int'"},
        {[] {
             short b;
             Vector<short>().householderVector(b);
         },
         "void Vector<short>::houseHolderVector(...)", "Method not available for type 'short'"},
        // char runs the general variance and fails in mean.
        {[] { vec<char>({1, 2}).var(); }, "char Vector<char>::mean()", "Method not available for type 'char'"},
        {[] { vec<int>({1, 2}).angle(vec<int>({1, 2})); }, "int Vector<int>::norm() const",
         "Method not available for type 'int'"},
    };
    // Every row expects a TypeError.
    for (const auto& c : cases) expectError<TypeError>(c.call, c.where, c.what);
}

}  // namespace

/*
 * Finds the route for a method and path in a tree of path segments, and gives handlers checked
 * access to what came with the call. There are two trees, one for the API with its /api/v1 prefix
 * cut off and one for paths outside it. add and root fill them through addTo, while match and
 * matchRoot search them through walk. bodyLimit makes the same search just to choose a size. The
 * Call methods then turn path and query text into ids, branches and members, and throw when
 * something required is absent.
 */
#include "router.h"

#include <stdexcept>

namespace tavimo::devserver {

// One path segment: children by exact text, at most one child that takes any text, and the routes
// that end here by method. The routes are held by value in a std::map, whose elements never move,
// so the pointers kept in the route lists and in a Match stay valid while more routes are added.
struct Router::Node {
    std::map<std::string, std::unique_ptr<Node>, std::less<>> literals;
    std::unique_ptr<Node> param;
    std::string paramName;
    std::map<std::string, Route, std::less<>> methods;
};

namespace {

// Empty segments are dropped, so "/a//b/" and "/a/b" both give "a" and "b". The views point into
// the text passed in, which has to outlive them.
std::vector<std::string_view> split(std::string_view path) {
    std::vector<std::string_view> segments;
    size_t start = 0;
    while (start < path.size()) {
        if (path[start] == '/') {
            ++start;
            continue;
        }
        size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        segments.push_back(path.substr(start, end - start));
        start = end;
    }
    return segments;
}

} // namespace

Router::Router() : m_root(std::make_unique<Node>()), m_outside(std::make_unique<Node>()) {}
Router::~Router() = default;

void Router::add(std::string method, std::string pattern, Handler handler, RouteOptions options) {
    addTo(*m_root, m_routes, std::move(method), std::move(pattern), std::move(handler), std::move(options),
          false);
}

void Router::root(std::string method, std::string pattern, Handler handler, RouteOptions options) {
    // The slash after v1 keeps the test to whole segments: "/api/v10" is allowed here,
    // "/api/v1/me" is not. The test for empty comes before pattern[0] is read.
    if (pattern == "/api/v1" || pattern.rfind("/api/v1/", 0) == 0 || pattern.empty() || pattern[0] != '/')
        throw std::logic_error("Root route " + pattern + " must start with / and lie outside /api/v1");
    addTo(*m_outside, m_rootRoutes, std::move(method), std::move(pattern), std::move(handler),
          std::move(options), true);
}

void Router::addTo(Node& tree, std::vector<const Route*>& list, std::string method, std::string pattern,
                   Handler handler, RouteOptions options, bool atRoot) {
    Node* node = &tree;
    for (std::string_view segment : split(pattern)) {
        if (segment.size() > 2 && segment.front() == '{' && segment.back() == '}') {
            std::string name(segment.substr(1, segment.size() - 2));
            // A node has a single parameter child with a single name, shared by all patterns
            // through it. After "/a/{id}", adding "/a/{key}/b" throws, since its handler would
            // otherwise find its value under "id".
            if (!node->param) {
                node->param = std::make_unique<Node>();
                node->param->paramName = name;
            } else if (node->param->paramName != name) {
                throw std::logic_error("Route " + pattern +
                                       " names a parameter differently from its neighbours");
            }
            node = node->param.get();
        } else {
            auto& child = node->literals[std::string(segment)];
            if (!child)
                child = std::make_unique<Node>();
            node = child.get();
        }
    }
    if (node->methods.count(method))
        throw std::logic_error("Route " + method + " " + pattern + " added twice");
    // The method is copied rather than moved because it is still needed as the map key below.
    Route route{method, pattern, std::move(handler), std::move(options),
                pattern.find("{businessId}") != std::string::npos, atRoot};
    auto [it, inserted] = node->methods.emplace(method, std::move(route));
    list.push_back(&it->second);
}

// Searches depth first, trying the exact text before the parameter and stepping back when a branch
// fails. With GET /a/new and POST /a/{id}, a POST to /a/new reaches the literal node, finds no
// POST there and goes on to the parameter with id "new". pathKnown stays set even if no method
// fits, which tells a wrong method from an unknown path.
bool Router::walk(const Node& node, const std::vector<std::string_view>& segments, size_t index,
                  std::string_view method, Match& match) const {
    if (index == segments.size()) {
        if (node.methods.empty())
            return false;
        match.pathKnown = true;
        auto it = node.methods.find(method);
        if (it == node.methods.end())
            return false;
        match.route = &it->second;
        return true;
    }
    auto literal = node.literals.find(segments[index]);
    if (literal != node.literals.end() && walk(*literal->second, segments, index + 1, method, match))
        return true;
    if (node.param) {
        match.params.emplace_back(node.param->paramName, std::string(segments[index]));
        if (walk(*node.param, segments, index + 1, method, match))
            return true;
        // Takes back the value of the failed branch, so params ends up holding only those on the
        // matched path.
        match.params.pop_back();
    }
    return false;
}

Router::Match Router::match(std::string_view method, std::string_view path) const {
    Match match;
    walk(*m_root, split(path), 0, method, match);
    return match;
}

Router::Match Router::matchRoot(std::string_view method, std::string_view path) const {
    Match match;
    walk(*m_outside, split(path), 0, method, match);
    return match;
}

size_t Router::bodyLimit(std::string_view method, std::string_view target) const {
    // Without a '?' find gives npos and substr keeps the whole target. The decoded path needs a
    // name of its own because the segments searched below are views into it.
    const std::string path = percentDecode(target.substr(0, target.find('?')), false);
    const bool api = path == "/api/v1" || path.rfind("/api/v1/", 0) == 0;
    // Seven is the length of "/api/v1": "/api/v1/me" is looked up as "/me", and "/api/v1" alone as
    // the empty path, which is the root node.
    const Match found = api ? match(method, std::string_view(path).substr(7)) : matchRoot(method, path);
    // An unknown path or a wrong method gets the limit of public routes. Further down, a route's
    // own limit counts only when it is not 0.
    if (!found.route)
        return kPublicBodyBytes;
    const RouteOptions& options = found.route->options;
    if (options.bodyLimit)
        return options.bodyLimit;
    return options.access == Access::Public ? kPublicBodyBytes : kFormBodyBytes;
}

std::vector<const Route*> Router::routes() const {
    return m_routes;
}

std::vector<const Route*> Router::rootRoutes() const {
    return m_rootRoutes;
}

std::string Call::param(std::string_view name) const {
    for (const auto& [key, value] : params)
        if (key == name)
            return value;
    return {};
}

std::string Call::header(std::string_view name) const {
    return request ? request->header(name) : std::string();
}

const std::string& Call::rawBody() const {
    static const std::string empty;
    return request ? request->body : empty;
}

// No list means every branch is covered; the list "[]" covers none.
bool BranchScope::covers(std::int64_t id) const {
    if (!branchList)
        return true;
    const Json ids = Json::parse(*branchList);
    for (const Json& value : ids)
        if (value.get<std::int64_t>() == id)
            return true;
    return false;
}

std::optional<std::int64_t> Call::queryBranch(std::string_view key) const {
    const std::optional<std::string> text = queryValue(key);
    if (!text)
        return std::nullopt;
    // At most 18 digits keeps the number below the 64-bit limit, so stoll cannot overflow. The
    // test of the first digit turns away "0" as well as "007".
    bool ok = !text->empty() && text->size() <= 18 && (*text)[0] != '0';
    for (unsigned char c : *text)
        ok = ok && c >= '0' && c <= '9';
    if (!ok)
        throw ApiError::badRequest("The branch must be given by its id, a whole number.");
    const std::int64_t id = std::stoll(*text);
    requireBranch(db, business(), id);
    return id;
}

// A branch named in the query wins and narrows the scope to itself: 5 gives branchId 5 and the
// list "[5]". Without one, a member limited to 3 and 5 gets "[3,5]" and no branchId, and a member
// without a limit gets neither, which covers() takes as every branch.
BranchScope Call::branchScope(std::string_view queryKey) const {
    const Member& caller = business();
    BranchScope scope;
    if (const std::optional<std::int64_t> id = queryBranch(queryKey)) {
        scope.branchId = *id;
        scope.branchList = Json::array({*id}).dump();
    } else if (caller.branchIds) {
        scope.branchList = Json(*caller.branchIds).dump();
    }
    return scope;
}

LocalDay Call::today() const {
    return businessDay(db, business().businessId, now());
}

// A malformed id is answered as not found, just like a missing one: break leaves the loop for the
// throw at the end.
std::int64_t Call::id(std::string_view name) const {
    for (const auto& [key, value] : params) {
        if (key != name)
            continue;
        // Plain decimal digits only: no sign, no blanks, no leading zero, no overflow.
        if (value.empty() || value.size() > 18 || value[0] == '0')
            break;
        std::int64_t number = 0;
        for (char c : value) {
            if (c < '0' || c > '9')
                throw ApiError::notFound();
            number = number * 10 + (c - '0');
        }
        return number;
    }
    throw ApiError::notFound();
}

std::optional<std::string> Call::queryValue(std::string_view key) const {
    auto it = query.find(std::string(key));
    if (it == query.end())
        return std::nullopt;
    return it->second;
}

const SignedIn& Call::signedIn() const {
    if (!user)
        throw ApiError::unauthorized();
    return *user;
}

// Unlike signedIn(), a missing member here is a mistake in how the route was declared and not in
// the request, hence logic_error instead of an ApiError.
const Member& Call::business() const {
    if (!member)
        throw std::logic_error("Route " + path + " has no business in its path");
    return *member;
}

} // namespace tavimo::devserver

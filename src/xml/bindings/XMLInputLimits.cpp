/*
 * Two checks on outside XML. AttributeCounter scans the raw bytes chunk by chunk with a small
 * state machine, and EntityExpansionSize measures, on a parsed tree, how many bytes its entity
 * references stand for. Feed keeps its state between calls, so a tag, quoted value or comment may
 * be split across chunks. The meter walks the tree, measures each referenced entity once and
 * remembers its size, and caps every sum at limit + 1 so that deeply nested or cyclic entities
 * stop the count early.
 */
#include "xml/bindings/XMLInputLimits.h"

#include <libxml/entities.h>

#include <unordered_map>

namespace velm::xml {

bool AttributeCounter::Feed(const char* bytes, std::size_t size)
{
    // Once the limit is passed no further byte is examined, and every later call returns false at
    // once.
    for (std::size_t i = 0; i < size && !m_exceeded; ++i) {
        const char c = bytes[i];
        switch (m_state) {
        case State::Text:
            if (c == '<')
                m_state = State::Open;
            break;
        case State::Open:
            // The byte after '<' picks the kind of markup; the quote and match counters are reset
            // here so nothing carries over from the previous construct.
            m_matched = 0;
            m_quote = 0;
            if (c == '!') {
                m_state = State::Bang;
            } else if (c == '?') {
                m_state = State::Pi;
            } else if (c == '/') {
                m_state = State::EndTag;
            } else {
                m_state = State::StartTag;
                // The first name character is consumed here; only '=' signs seen later in the tag
                // count as attributes.
                m_attributes = 0;
                if (c == '>')
                    m_state = State::Text;
            }
            break;
        case State::Bang:
            // "<!-" followed by "-" opens a comment; m_matched is then reused from zero inside the
            // comment to find the closing "--".
            if (c == '-' && m_matched == 0) {
                m_matched = 1;
            } else if (c == '-') {
                m_state = State::Comment;
                m_matched = 0;
            } else if (c == '[' && m_matched == 0) {
                m_state = State::CData;
            } else {
                m_state = c == '>' ? State::Text : State::Declaration;
                if (c == '"' || c == '\'')
                    m_quote = c;
            }
            break;
        case State::Comment:
        case State::CData: {
            const char closing = m_state == State::Comment ? '-' : ']';
            // Counts closing characters in a row, so "-->" or "]]>" ends the section once at least
            // two come before '>' ("--->" also ends it); any other character starts the count
            // over.
            if (c == closing)
                ++m_matched;
            else if (c == '>' && m_matched >= 2)
                m_state = State::Text;
            else
                m_matched = 0;
            break;
        }
        case State::Pi:
            // A '>' directly after '?' ends the instruction; m_matched only remembers whether the
            // previous byte was '?'.
            if (c == '>' && m_matched == 1)
                m_state = State::Text;
            else
                m_matched = c == '?' ? 1 : 0;
            break;
        case State::EndTag:
            if (c == '>')
                m_state = State::Text;
            break;
        case State::Declaration:
        case State::StartTag:
            // Inside quotes '>' and '=' are data, so a value like "a=b>c" adds no attribute and
            // does not end the tag.
            if (m_quote) {
                if (c == m_quote)
                    m_quote = 0;
            } else if (c == '"' || c == '\'') {
                m_quote = c;
            } else if (c == '>') {
                m_state = State::Text;
            } else if (c == '=' && m_state == State::StartTag && ++m_attributes > kMaxAttributesPerElement) {
                m_exceeded = true;
            }
            break;
        }
    }
    return !m_exceeded;
}

namespace {

// Sizes of the entities of one document: what each stands for once every reference inside it
// is replaced, saturating just above the limit.
class ExpansionMeter {
public:
    ExpansionMeter(xmlDocPtr doc, long long limit) : m_doc(doc), m_limit(limit) {}

    long long Nodes(xmlNodePtr node)
    {
        long long total = 0;
        // Siblings are summed until the total passes the limit; text nodes add nothing, because
        // only entity references count.
        for (; node && total <= m_limit; node = node->next) {
            if (node->type == XML_ENTITY_REF_NODE) {
                total += Entity(xmlGetDocEntity(m_doc, node->name));
                continue;  // an entity's own nodes are measured through the entity
            }
            if (node->type == XML_ELEMENT_NODE) {
                for (xmlAttrPtr a = node->properties; a && total <= m_limit; a = a->next)
                    total += Nodes(a->children);
                total += Nodes(node->children);
            }
        }
        return Saturated(total);
    }

private:
    // With a limit of 1048576, any larger total comes back as 1048577, so callers compare against
    // the limit and summed values stay small.
    long long Saturated(long long n) const { return n > m_limit ? m_limit + 1 : n; }

    long long Entity(xmlEntityPtr entity)
    {
        if (!entity || !entity->content)
            return 0;
        // Predefined entities such as &lt; count as the length of their replacement, without a
        // memo lookup.
        if (entity->etype == XML_INTERNAL_PREDEFINED_ENTITY)
            return entity->length;
        if (const auto it = m_sizes.find(entity); it != m_sizes.end())
            return it->second;
        // The entity is marked over the limit before its text is measured, so for a = "&a;" the
        // inner lookup finds limit + 1 and the recursion ends.
        m_sizes[entity] = m_limit + 1;  // an entity met again inside itself counts as too large
        const long long size = Text(entity->content);
        m_sizes[entity] = size;
        return size;
    }

    // Replacement text: characters count as bytes, "&name;" as what the entity stands for.
    long long Text(const xmlChar* text)
    {
        long long total = 0;
        for (const xmlChar* p = text; *p && total <= m_limit;) {
            // Character references ("&#...") count byte by byte as written, and a named reference
            // counts as its entity's size; with x = "ab", the text "&x;&x;c" measures 5.
            if (*p == '&' && p[1] != '#') {
                const xmlChar* end = p + 1;
                while (*end && *end != ';')
                    ++end;
                // An '&' with no ';' after it ends the count at that point.
                if (!*end)
                    break;
                const std::basic_string<xmlChar> name(p + 1, end);
                total += Entity(xmlGetDocEntity(m_doc, name.c_str()));
                p = end + 1;
            } else {
                ++total;
                ++p;
            }
        }
        return Saturated(total);
    }

    xmlDocPtr m_doc;
    long long m_limit;
    std::unordered_map<xmlEntityPtr, long long> m_sizes;
};

}  // namespace

long long EntityExpansionSize(xmlDocPtr doc, long long limit)
{
    // Without declared entities a document holds no references worth measuring.
    if (!doc || !doc->intSubset || !doc->intSubset->entities)
        return 0;
    // Starts at the document's top-level children, so nodes beside the document element are walked
    // too.
    return ExpansionMeter(doc, limit).Nodes(doc->children);
}

}  // namespace velm::xml

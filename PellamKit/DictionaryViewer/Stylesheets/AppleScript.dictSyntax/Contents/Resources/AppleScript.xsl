<?xml version="1.0" encoding="UTF-8"?>
<!--
  Dictionary pages in AppleScript terms. The input is a "dictionary" element holding either
  entries (suites, commands, events, classes, class extensions, records, value types,
  enumerations) or one "documentation" element. The output keeps to the HTML that a simple
  rich-text view shows: headings, paragraphs, tables, links, bold, italics and colours.

  Links name entries of the shown dictionary by scheme: commandref, suitecommandref
  (SUITE|COMMAND), typeref, suiteref, osaxref and ref (any entry of that exact name).
-->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="UTF-8" indent="no"/>

  <xsl:param name="isTraceleaf" select="1"/>
  <xsl:param name="isScriptingAdditions" select="0"/>
  <xsl:param name="showDocumentation" select="1"/>
  <xsl:param name="showSynonyms" select="1"/>
  <xsl:param name="showHidden" select="0"/>
  <xsl:param name="showAECodes" select="0"/>
  <xsl:param name="showInheritedElements" select="1"/>
  <xsl:param name="showInheritedProperties" select="1"/>

  <xsl:template match="/">
    <html>
      <head>
        <style type="text/css">
          body { font-family: sans-serif; }
          h1 { font-size: x-large; margin-bottom: 2px; }
          h2 { font-size: large; margin-top: 14px; margin-bottom: 2px; }
          h3 { font-size: medium; margin-top: 10px; margin-bottom: 2px; }
          .kind { color: #6b6b6b; font-weight: normal; }
          .code { color: #8a5a00; font-family: monospace; }
          .description { margin-top: 2px; margin-bottom: 6px; }
          .syntax { font-family: monospace; }
          .hidden { color: #9a9a9a; }
          .note { color: #6b6b6b; font-style: italic; }
          a { color: #1a4fa3; text-decoration: none; }
        </style>
      </head>
      <body>
        <xsl:apply-templates select="dictionary/*"/>
      </body>
    </html>
  </xsl:template>

  <!-- The dictionary's own documentation page. -->
  <xsl:template match="dictionary/documentation">
    <xsl:apply-templates select="." mode="documentation"/>
  </xsl:template>

  <!-- Whether an entry is shown at all. -->
  <xsl:template name="visible">
    <xsl:choose>
      <xsl:when test="@hidden = 'yes' and $showHidden = 0">0</xsl:when>
      <xsl:otherwise>1</xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <!-- ========================================================== scripting additions -->
  <xsl:template match="scripting-addition">
    <h1>
      <xsl:value-of select="@name"/>
      <span class="kind"> scripting addition</span>
    </h1>
    <xsl:call-template name="description"/>
    <xsl:call-template name="documentation"/>
    <xsl:if test="command[not(@hidden = 'yes') or $showHidden = 1] | event[not(@hidden = 'yes') or $showHidden = 1]">
      <h3>Commands</h3>
      <xsl:call-template name="index">
        <xsl:with-param name="items" select="command | event"/>
      </xsl:call-template>
    </xsl:if>
    <xsl:if test="class[not(@hidden = 'yes') or $showHidden = 1] | record-type[not(@hidden = 'yes') or $showHidden = 1] | value-type[not(@hidden = 'yes') or $showHidden = 1] | enumeration[not(@hidden = 'yes') or $showHidden = 1]">
      <h3>Classes and types</h3>
      <xsl:call-template name="index">
        <xsl:with-param name="items" select="class | record-type | value-type | enumeration"/>
      </xsl:call-template>
    </xsl:if>
    <hr/>
    <xsl:apply-templates select="command | event | class | class-extension | record-type | value-type | enumeration"/>
  </xsl:template>

  <!-- ====================================================================== suites -->
  <xsl:template match="suite">
    <xsl:if test="not(@hidden = 'yes') or $showHidden = 1">
      <h1>
        <a href="suiteref:{@name}"><xsl:value-of select="@name"/></a>
        <span class="kind"> suite</span>
        <xsl:call-template name="code"/>
        <xsl:call-template name="hidden-mark"/>
      </h1>
      <xsl:call-template name="description"/>
      <xsl:call-template name="documentation"/>
      <xsl:if test="command[not(@hidden = 'yes') or $showHidden = 1] | event[not(@hidden = 'yes') or $showHidden = 1]">
        <h3>Commands</h3>
        <xsl:call-template name="index">
          <xsl:with-param name="items" select="command | event"/>
        </xsl:call-template>
      </xsl:if>
      <xsl:if test="class[not(@hidden = 'yes') or $showHidden = 1] | class-extension">
        <h3>Classes</h3>
        <xsl:call-template name="index">
          <xsl:with-param name="items" select="class | class-extension"/>
        </xsl:call-template>
      </xsl:if>
      <xsl:if test="record-type[not(@hidden = 'yes') or $showHidden = 1] | value-type[not(@hidden = 'yes') or $showHidden = 1] | enumeration[not(@hidden = 'yes') or $showHidden = 1]">
        <h3>Types</h3>
        <xsl:call-template name="index">
          <xsl:with-param name="items" select="record-type | value-type | enumeration"/>
        </xsl:call-template>
      </xsl:if>
      <hr/>
      <xsl:apply-templates select="command | event | class | class-extension | record-type | value-type | enumeration"/>
    </xsl:if>
  </xsl:template>

  <!-- A one-line list of links to the suite's entries. -->
  <xsl:template name="index">
    <xsl:param name="items"/>
    <p>
      <xsl:for-each select="$items[not(@hidden = 'yes') or $showHidden = 1]">
        <xsl:if test="position() &gt; 1">, </xsl:if>
        <xsl:call-template name="entry-link"/>
      </xsl:for-each>
    </p>
  </xsl:template>

  <xsl:template name="entry-link">
    <xsl:choose>
      <xsl:when test="self::command or self::event">
        <a href="suitecommandref:{@suite}|{@name}"><xsl:value-of select="@name"/></a>
      </xsl:when>
      <xsl:otherwise>
        <a href="typeref:{@name}"><xsl:value-of select="@name"/></a>
      </xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <!-- ============================================================ commands, events -->
  <xsl:template match="command | event">
    <xsl:if test="not(@hidden = 'yes') or $showHidden = 1">
      <a name="{@name}"/>
      <h2>
        <xsl:value-of select="@name"/>
        <span class="kind">
          <xsl:choose>
            <xsl:when test="self::event"> event handler</xsl:when>
            <xsl:otherwise> command</xsl:otherwise>
          </xsl:choose>
        </span>
        <xsl:call-template name="code"/>
        <xsl:call-template name="hidden-mark"/>
      </h2>
      <xsl:if test="@suite != ''">
        <p class="note">in <a href="suiteref:{@suite}"><xsl:value-of select="@suite"/></a> suite</p>
      </xsl:if>
      <xsl:call-template name="osax"/>
      <xsl:call-template name="description"/>
      <xsl:call-template name="synonyms"/>
      <table cellspacing="0" cellpadding="2">
        <tr>
          <td class="syntax"><b>
            <xsl:choose>
              <xsl:when test="self::event">on <xsl:value-of select="@name"/></xsl:when>
              <xsl:otherwise><xsl:value-of select="@name"/></xsl:otherwise>
            </xsl:choose>
          </b></td>
          <td>
            <xsl:for-each select="direct-parameter">
              <xsl:if test="@optional = 'yes'">[</xsl:if>
              <xsl:call-template name="types"/>
              <xsl:if test="@optional = 'yes'">]</xsl:if>
            </xsl:for-each>
          </td>
          <td class="description"><xsl:value-of select="direct-parameter/@description"/></td>
        </tr>
        <xsl:for-each select="parameter[not(@hidden = 'yes') or $showHidden = 1]">
          <tr>
            <td class="syntax">
              <xsl:if test="@optional = 'yes'">[</xsl:if>
              <b><xsl:value-of select="@name"/></b>
              <xsl:call-template name="code"/>
            </td>
            <td>
              <xsl:call-template name="types"/>
              <xsl:if test="@optional = 'yes'">]</xsl:if>
            </td>
            <td class="description"><xsl:value-of select="@description"/></td>
          </tr>
        </xsl:for-each>
        <xsl:for-each select="result">
          <tr>
            <td class="syntax"><i>→</i></td>
            <td><xsl:call-template name="types"/></td>
            <td class="description"><xsl:value-of select="@description"/></td>
          </tr>
        </xsl:for-each>
      </table>
      <xsl:call-template name="documentation"/>
      <xsl:if test="other-definition">
        <p class="note">Also defined in:
          <xsl:for-each select="other-definition">
            <xsl:if test="position() &gt; 1">, </xsl:if>
            <a href="suitecommandref:{@suite}|{../@name}"><xsl:value-of select="@suite"/></a>
          </xsl:for-each>
        </p>
      </xsl:if>
      <xsl:if test="responder">
        <p class="note">Understood by:
          <xsl:for-each select="responder">
            <xsl:if test="position() &gt; 1">, </xsl:if>
            <a href="typeref:{@name}"><xsl:value-of select="@name"/></a>
          </xsl:for-each>
        </p>
      </xsl:if>
      <xsl:call-template name="see-also"/>
    </xsl:if>
  </xsl:template>

  <!-- ===================================================================== classes -->
  <xsl:template match="class | class-extension | record-type">
    <xsl:if test="not(@hidden = 'yes') or $showHidden = 1">
      <xsl:variable name="self" select="@name"/>
      <a name="{@name}"/>
      <h2>
        <xsl:value-of select="@name"/>
        <span class="kind">
          <xsl:choose>
            <xsl:when test="self::record-type"> record</xsl:when>
            <xsl:otherwise> class</xsl:otherwise>
          </xsl:choose>
        </span>
        <xsl:call-template name="code"/>
        <xsl:call-template name="hidden-mark"/>
      </h2>
      <xsl:call-template name="osax"/>
      <xsl:call-template name="description"/>
      <xsl:if test="@plural">
        <p class="note">plural: <xsl:value-of select="@plural"/></p>
      </xsl:if>
      <xsl:if test="@inherits">
        <p class="note">inherits from <a href="typeref:{@inherits}"><xsl:value-of select="@inherits"/></a></p>
      </xsl:if>
      <xsl:call-template name="synonyms"/>
      <xsl:call-template name="documentation"/>

      <xsl:variable name="elements" select="(element | tl-element)[(not(@hidden = 'yes') or $showHidden = 1) and ($showInheritedElements = 1 or not(@class) or @class = $self)]"/>
      <xsl:if test="$elements">
        <h3>Elements</h3>
        <p>
          <xsl:for-each select="$elements">
            <xsl:if test="position() &gt; 1">, </xsl:if>
            <a href="typeref:{@type}"><xsl:value-of select="@type"/></a>
            <span class="note">
              <xsl:choose>
                <xsl:when test="@access = 'r'"> (read only)</xsl:when>
              </xsl:choose>
              <xsl:if test="@class and @class != $self"> from <xsl:value-of select="@class"/></xsl:if>
            </span>
          </xsl:for-each>
        </p>
      </xsl:if>

      <xsl:variable name="containers" select="where-used[@usage = 'element']"/>
      <xsl:if test="$containers">
        <h3>Contained by</h3>
        <p>
          <xsl:for-each select="$containers">
            <xsl:if test="position() &gt; 1">, </xsl:if>
            <a href="typeref:{@user}"><xsl:value-of select="@user"/></a>
          </xsl:for-each>
        </p>
      </xsl:if>

      <xsl:variable name="properties" select="property[(not(@hidden = 'yes') or $showHidden = 1) and ($showInheritedProperties = 1 or not(@class) or @class = $self)]"/>
      <xsl:if test="$properties">
        <h3>Properties</h3>
        <table cellspacing="0" cellpadding="2">
          <xsl:for-each select="$properties">
            <tr>
              <td class="syntax">
                <b><xsl:value-of select="@name"/></b>
                <xsl:call-template name="code"/>
              </td>
              <td>
                <xsl:call-template name="types"/>
                <xsl:if test="@access = 'r'"><span class="note"> r/o</span></xsl:if>
              </td>
              <td class="description">
                <xsl:value-of select="@description"/>
                <xsl:if test="@class and @class != $self">
                  <span class="note"> (from <a href="typeref:{@class}"><xsl:value-of select="@class"/></a>)</span>
                </xsl:if>
                <xsl:call-template name="hidden-mark"/>
              </td>
            </tr>
          </xsl:for-each>
        </table>
      </xsl:if>

      <xsl:variable name="commands" select="(responds-to | tl-responds-to)[not(@hidden = 'yes') or $showHidden = 1]"/>
      <xsl:if test="$commands">
        <h3>Responds to</h3>
        <p>
          <xsl:for-each select="$commands">
            <xsl:if test="position() &gt; 1">, </xsl:if>
            <a href="commandref:{@name}"><xsl:value-of select="@name"/></a>
          </xsl:for-each>
        </p>
      </xsl:if>

      <xsl:if test="subclass">
        <h3>Subclasses</h3>
        <p>
          <xsl:for-each select="subclass">
            <xsl:if test="position() &gt; 1">, </xsl:if>
            <a href="typeref:{@name}"><xsl:value-of select="@name"/></a>
          </xsl:for-each>
        </p>
      </xsl:if>
      <xsl:call-template name="used-by"/>
      <xsl:call-template name="see-also"/>
    </xsl:if>
  </xsl:template>

  <!-- ========================================================== value types, enums -->
  <xsl:template match="value-type">
    <xsl:if test="not(@hidden = 'yes') or $showHidden = 1">
      <a name="{@name}"/>
      <h2>
        <xsl:value-of select="@name"/>
        <span class="kind"> value type</span>
        <xsl:call-template name="code"/>
        <xsl:call-template name="hidden-mark"/>
      </h2>
      <xsl:call-template name="osax"/>
      <xsl:call-template name="description"/>
      <xsl:call-template name="synonyms"/>
      <xsl:call-template name="documentation"/>
      <xsl:call-template name="used-by"/>
      <xsl:call-template name="see-also"/>
    </xsl:if>
  </xsl:template>

  <xsl:template match="enumeration">
    <xsl:if test="not(@hidden = 'yes') or $showHidden = 1">
      <a name="{@name}"/>
      <h2>
        <xsl:value-of select="@name"/>
        <span class="kind"> enumeration</span>
        <xsl:call-template name="code"/>
        <xsl:call-template name="hidden-mark"/>
      </h2>
      <xsl:call-template name="osax"/>
      <xsl:call-template name="description"/>
      <xsl:call-template name="documentation"/>
      <table cellspacing="0" cellpadding="2">
        <xsl:for-each select="enumerator[not(@hidden = 'yes') or $showHidden = 1]">
          <tr>
            <td class="syntax">
              <a name="{@name}"/>
              <b><xsl:value-of select="@name"/></b>
              <xsl:call-template name="code"/>
            </td>
            <td class="description">
              <xsl:value-of select="@description"/>
              <xsl:call-template name="hidden-mark"/>
            </td>
          </tr>
        </xsl:for-each>
      </table>
      <xsl:call-template name="used-by"/>
      <xsl:call-template name="see-also"/>
    </xsl:if>
  </xsl:template>

  <!-- Properties, parameters and enumerators met on their own (a page of members). -->
  <xsl:template match="dictionary/property | dictionary/parameter | dictionary/direct-parameter | dictionary/enumerator">
    <h2>
      <xsl:value-of select="@name"/>
      <span class="kind"><xsl:text> </xsl:text><xsl:value-of select="local-name()"/></span>
      <xsl:call-template name="code"/>
    </h2>
    <p><xsl:call-template name="types"/></p>
    <xsl:call-template name="description"/>
    <xsl:call-template name="documentation"/>
  </xsl:template>

  <!-- ======================================================================= parts -->
  <xsl:template name="types">
    <xsl:for-each select="type">
      <xsl:if test="position() &gt; 1"> or </xsl:if>
      <xsl:if test="@list = 'yes'">list of </xsl:if>
      <a href="typeref:{@type}"><xsl:value-of select="@type"/></a>
    </xsl:for-each>
    <xsl:if test="not(type) and @type">
      <a href="typeref:{@type}"><xsl:value-of select="@type"/></a>
    </xsl:if>
  </xsl:template>

  <xsl:template name="code">
    <xsl:if test="$showAECodes = 1 and @code">
      <span class="code"> «<xsl:value-of select="@code"/>»</span>
    </xsl:if>
  </xsl:template>

  <xsl:template name="hidden-mark">
    <xsl:if test="@hidden = 'yes'">
      <span class="hidden"> (hidden)</span>
    </xsl:if>
  </xsl:template>

  <xsl:template name="description">
    <xsl:if test="@description">
      <p class="description"><xsl:value-of select="@description"/></p>
    </xsl:if>
  </xsl:template>

  <xsl:template name="osax">
    <xsl:if test="$isScriptingAdditions = 1 and @osax">
      <p class="note">from <a href="osaxref:{@osax}"><xsl:value-of select="@osax"/></a></p>
    </xsl:if>
  </xsl:template>

  <xsl:template name="synonyms">
    <xsl:if test="$showSynonyms = 1 and synonym[@name]">
      <p class="note">synonyms:
        <xsl:for-each select="synonym[@name]">
          <xsl:if test="position() &gt; 1">, </xsl:if>
          <xsl:value-of select="@name"/>
        </xsl:for-each>
      </p>
    </xsl:if>
  </xsl:template>

  <xsl:template name="documentation">
    <xsl:if test="$showDocumentation = 1">
      <xsl:apply-templates select="documentation" mode="documentation"/>
    </xsl:if>
  </xsl:template>

  <xsl:template name="used-by">
    <xsl:variable name="users" select="where-used[@usage != 'element']"/>
    <xsl:if test="$users">
      <h3>Used by</h3>
      <p>
        <xsl:for-each select="$users">
          <xsl:if test="position() &gt; 1">, </xsl:if>
          <xsl:choose>
            <xsl:when test="@usage = 'command' or @usage = 'event' or @usage = 'parameter' or @usage = 'direct-parameter'">
              <a href="commandref:{@user}"><xsl:value-of select="@user"/></a>
            </xsl:when>
            <xsl:otherwise>
              <a href="typeref:{@user}"><xsl:value-of select="@user"/></a>
            </xsl:otherwise>
          </xsl:choose>
          <xsl:if test="@name"><span class="note"><xsl:text> </xsl:text><xsl:value-of select="@name"/></span></xsl:if>
        </xsl:for-each>
      </p>
    </xsl:if>
  </xsl:template>

  <xsl:template name="see-also">
    <xsl:if test="tl-see-also">
      <p class="note">See also:
        <xsl:for-each select="tl-see-also">
          <xsl:if test="position() &gt; 1">, </xsl:if>
          <a href="ref:{@name}"><xsl:value-of select="@name"/></a>
        </xsl:for-each>
      </p>
    </xsl:if>
  </xsl:template>

  <!-- Documentation markup: the HTML inside "html" elements is copied (markup written as
       CDATA text too); other text is shown as paragraphs. Scripts, frames, forms and objects
       are dropped; the page view runs no scripts in any case. -->
  <xsl:template match="documentation" mode="documentation">
    <div class="documentation">
      <xsl:apply-templates select="node()" mode="markup"/>
    </div>
  </xsl:template>

  <xsl:template match="html" mode="markup">
    <xsl:apply-templates select="node()" mode="copy"/>
  </xsl:template>

  <xsl:template match="text()" mode="markup">
    <xsl:if test="normalize-space(.) != ''">
      <p><xsl:value-of select="."/></p>
    </xsl:if>
  </xsl:template>

  <xsl:template match="*" mode="markup">
    <xsl:apply-templates select="node()" mode="markup"/>
  </xsl:template>

  <xsl:template match="script | style | iframe | frame | frameset | object | embed | form | input | link | meta" mode="copy"/>

  <xsl:template match="*" mode="copy">
    <xsl:element name="{local-name()}">
      <xsl:for-each select="@*[not(starts-with(local-name(), 'on'))]">
        <xsl:attribute name="{local-name()}"><xsl:value-of select="."/></xsl:attribute>
      </xsl:for-each>
      <xsl:apply-templates select="node()" mode="copy"/>
    </xsl:element>
  </xsl:template>

  <xsl:template match="text()" mode="copy">
    <xsl:value-of select="." disable-output-escaping="yes"/>
  </xsl:template>

  <xsl:template match="text()"/>
</xsl:stylesheet>

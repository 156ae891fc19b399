/*
 * Holds a built-in recipe catalogue, works out which diets a recipe suits, filters recipes by
 * label and shows one in a detail sheet. dietFlags() combines a recipe's tags and its two may-hold
 * marks with a keyword scan of the ingredient lines. Both the filters and the badges draw on those
 * flags, so a recipe found under a diet filter also carries the matching badge. The catalogue, the
 * patterns and the filter table are built on first use and then kept, which lets filterRecipes()
 * hand out pointers instead of copies. The detail sheet reports how it was closed through
 * closeDietSheet(), and showRecipeDetail() turns that into an optional bool.
 */
#include "features/nutrition/recipes.h"

#include "core/theme/theme.h"
#include "features/nutrition/diet_sheet.h"
#include "kit/primary_button.h"
#include "kit/styled_text.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Builds one catalogue entry from positional arguments. The five integers in a row and the two
// closing booleans can be swapped without a compiler error, so keep to the column order noted at
// the top of the table.
RecipeSuggestion R(const char* name, const char* emoji, int kcal, int protein, int carbs, int fat, int minutes,
                   QStringList tags, QStringList ingredients, QStringList steps, bool gluten, bool lactose)
{
    RecipeSuggestion r;
    // The literals hold accented letters and emoji, so they are decoded as UTF-8 explicitly.
    r.name = QString::fromUtf8(name);
    r.emoji = QString::fromUtf8(emoji);
    r.kcal = kcal;
    r.protein = protein;
    r.carbs = carbs;
    r.fat = fat;
    r.minutes = minutes;
    // The lists arrive by value and are moved on, which spares a second copy.
    r.tags = std::move(tags);
    r.ingredients = std::move(ingredients);
    r.steps = std::move(steps);
    // The marks mean "may hold", so true is the cautious value: dietFlags() then withholds the
    // matching "free" flag whatever the keywords say.
    r.mayHoldGluten = gluten;
    r.mayHoldLactose = lactose;
    return r;
}

// The ingredient words, compiled once. Matched on the lower-cased lines joined by " | "; \b is
// the ASCII word boundary (no Unicode properties).
struct DietKeywordPatterns {
    // Plant drinks, cut from the text before the dairy scan, which would otherwise hit the bare
    // word "latte". In "250ml latte vegetale (avena o mandorla)" the words "latte vegetale" go and
    // no dairy word is left.
    QRegularExpression plantMilk{QStringLiteral("latte\\s+(vegetale|di\\s+(avena|mandorla|cocco|soia|riso))")};
    // The short words carry \b on both sides so that they do not match inside longer ones; the
    // remaining names match anywhere, even as part of a word.
    QRegularExpression dairy{QStringLiteral(
        "\\byogurt\\b|\\blatte\\b|formaggio|parmigiano|ricotta|mozzarella|feta|\\bpanna\\b|\\bburro\\b")};
    // Flours that are taken out before the gluten scan, where "farina" on its own counts as a hit.
    QRegularExpression glutenFreeFlour{QStringLiteral("farina\\s+di\\s+(mais|riso|grano\\s+saraceno|ceci|cocco)")};
    // \s* accepts both "cous cous" and "couscous", while \s+ asks for at least one space. Bounded
    // words match whole: \bpane\b finds "fette di pane integrale" but not "pangrattato", which
    // depends on the recipe's own mark.
    QRegularExpression gluten{QStringLiteral(
        "\\bpasta\\b|\\bpane\\b|\\bpita\\b|\\bfarina\\b|tortilla|fiocchi\\s+di\\s+avena|salsa\\s+di\\s+soia|"
        "biscotti|cracker|cous\\s*cous|bulgur|orzo")};
};

// A function-local static, so the patterns are built at the first check instead of at program
// start, and later calls reuse them.
const DietKeywordPatterns& dietKeywordPatterns()
{
    static const DietKeywordPatterns patterns;
    return patterns;
}

// Lays its children out left to right, wrapping to new lines.
class RecipeWrapRow : public QWidget {
public:
    // hGap separates neighbours within a line and vGap separates lines; centred applies to each
    // line on its own, not to the block as a whole.
    RecipeWrapRow(int hGap, int vGap, bool centred, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_hGap(hGap)
        , m_vGap(vGap)
        , m_centred(centred)
    {
    }
    // The row becomes the widget's parent and so its owner. Add widgets before the row is shown,
    // because a child given to a parent that is already visible stays hidden until it is shown
    // explicitly. updateGeometry() tells the enclosing layout that the size hint has changed.
    void add(QWidget* w)
    {
        w->setParent(this);
        m_items << w;
        updateGeometry();
    }
    // Makes the enclosing layout ask heightForWidth(), without which a row that wraps to a second
    // line would be given the height of its hint.
    bool hasHeightForWidth() const override { return true; }
    // A dry run of the placement: the lines are broken and measured, but no child is moved.
    int heightForWidth(int width) const override { return place(width, false); }
    // Asks for room to keep everything on one line. With widths 40 and 30 and a gap of 6 the sum
    // is 82, and taking off the trailing gap gives 76. An empty row yields a width of 0, and
    // max(w, 1) keeps the trial width positive.
    QSize sizeHint() const override
    {
        int w = 0;
        for (QWidget* i : m_items)
            w += i->sizeHint().width() + m_hGap;
        return {std::max(0, w - m_hGap), place(std::max(w, 1), false)};
    }
    // A minimum width of 0 lets the layout squeeze the row and make it wrap. The height is worked
    // out for at least 200 pixels, so a narrow width before the first layout does not demand a
    // very tall row.
    QSize minimumSizeHint() const override { return {0, heightForWidth(std::max(width(), 200))}; }

protected:
    // The children get their geometry here and nowhere else, so the row depends on a resize to
    // arrange them.
    void resizeEvent(QResizeEvent*) override { place(width(), true); }

private:
    // Breaks the children into lines, then measures and optionally positions each line, and
    // returns the total height. For width 100, gap 6 and widths 40, 40 and 30, the second child
    // ends at 86 and fits, while the third would end at 122 and starts a new line. Measuring and
    // placing share this code so that the reported height agrees with the real arrangement.
    int place(int width, bool apply) const
    {
        // Starts with one empty line, so lines.last() is valid for the first child and for a row
        // without children.
        QList<QList<QWidget*>> lines(1);
        int x = 0;
        for (QWidget* i : m_items) {
            const int w = i->sizeHint().width();
            // The x > 0 test lets a child wider than the row stay on a line it begins; otherwise
            // an empty line would be put in front of it.
            if (x > 0 && x + w > width) {
                lines.append(QList<QWidget*>());
                x = 0;
            }
            lines.last() << i;
            // x already includes the gap to the next child, so the test above compares that
            // child's true right edge.
            x += w + m_hGap;
        }
        int y = 0;
        for (const auto& line : lines) {
            int lineW = 0;
            int lineH = 0;
            for (QWidget* i : line) {
                lineW += i->sizeHint().width() + m_hGap;
                lineH = std::max(lineH, i->sizeHint().height());
            }
            // Takes off the gap counted after the last child; the max() covers a line with no
            // children, where the result would be negative.
            lineW = std::max(0, lineW - m_hGap);
            // Two children of 40 with a gap of 6 make 86, so in a width of 100 the line starts at
            // 7. A line wider than the row starts at 0 instead of left of the edge.
            int lx = m_centred ? std::max(0, (width - lineW) / 2) : 0;
            for (QWidget* i : line) {
                const QSize s = i->sizeHint();
                // Children of unequal height are centred within their line: one of 14 in a line of
                // 18 is moved down by 2.
                if (apply)
                    i->setGeometry(lx, y + (lineH - s.height()) / 2, s.width(), s.height());
                lx += s.width() + m_hGap;
            }
            y += lineH + m_vGap;
        }
        // Removes the gap added after the last line: two lines of 20 with a gap of 4 bring y to
        // 48, and the height is 44.
        return std::max(0, y - m_vGap);
    }

    // Plain pointers to children of this widget, in display order. Deleting a child elsewhere
    // without taking it out of this list would leave place() reading a dead pointer.
    QList<QWidget*> m_items;
    int m_hGap;
    int m_vGap;
    bool m_centred;
};

} // namespace

// The list is a const static, so references and pointers to its entries stay valid while the
// program runs; filterRecipes() can point into it.
const QList<RecipeSuggestion>& recipeSuggestions()
{
    // Tags are compared as exact, case-sensitive text in dietFlags() and dietFilters(), so a new
    // entry must use the same spelling. Set the two closing marks by hand for ingredients the
    // keyword patterns do not know: "4 grissini integrali" and "40g pangrattato" match no gluten
    // word, and their recipes are kept out of "Senza glutine" by the mark alone.
    static const QList<RecipeSuggestion> recipes{
        // name, emoji, kcal, protein, carbs, fat, minutes, tags, ingredients, steps, may hold gluten, may hold lactose
        R("Yogurt greco con miele e mandorle", "🍯", 280, 18, 28, 10, 5, {"Dolce", "Proteico", "Vegetariano"},
          {"200g yogurt greco 0%", "1 cucchiaio di miele", "15g mandorle a lamelle", "Frutti di bosco freschi (facoltativi)"},
          {"Versa lo yogurt greco in una ciotola.", "Aggiungi un cucchiaio di miele e mescola.",
           "Cospargi con mandorle a lamelle e, se vuoi, frutti di bosco."},
          false, true),
        R("Pancakes proteici alla banana", "🥞", 380, 28, 42, 9, 15, {"Dolce", "Proteico"},
          {"1 banana matura", "2 uova", "40g fiocchi di avena", "1 misurino di proteine in polvere (vaniglia)", "1 pizzico di lievito"},
          {"Schiaccia la banana con una forchetta in una ciotola.", "Unisci le uova, l'avena, le proteine e il lievito e frulla fino a ottenere una pastella liscia.",
           "Scalda una padella antiaderente e versa un mestolino di pastella per volta.", "Cuoci 2 min per lato finché i pancakes sono dorati."},
          true, true),
        R("Porridge avena e frutti di bosco", "🫐", 350, 12, 55, 8, 10, {"Dolce", "Vegano", "Vegetariano"},
          {"50g fiocchi di avena", "250ml latte vegetale (avena o mandorla)", "1 cucchiaino di sciroppo d'acero", "50g frutti di bosco", "1 cucchiaino di semi di chia"},
          {"In un pentolino scalda il latte fino a sfiorare il bollore.", "Unisci l'avena e cuoci 5 min mescolando.",
           "Spegni, aggiungi sciroppo d'acero e semi di chia.", "Versa in una ciotola e copri con i frutti di bosco."},
          true, false),
        R("Insalata di pollo, avocado e pomodorini", "🥗", 420, 35, 12, 24, 20, {"Salato", "Proteico", "Low carb"},
          {"150g petto di pollo", "1/2 avocado maturo", "120g pomodorini", "50g insalata mista", "1 cucchiaio olio EVO", "Limone, sale, pepe"},
          {"Cuoci il petto di pollo sulla piastra 5 min per lato e taglialo a strisce.", "Taglia l'avocado a cubetti e i pomodorini a metà.",
           "Disponi l'insalata in una ciotola con pollo, avocado e pomodorini.", "Condisci con olio, succo di limone, sale e pepe."},
          false, false),
        R("Pasta integrale al pesto e pollo", "🍝", 580, 38, 65, 18, 25, {"Salato", "Proteico"},
          {"80g pasta integrale (penne o fusilli)", "120g petto di pollo", "2 cucchiai di pesto genovese", "10g parmigiano grattugiato", "Sale, pepe"},
          {"Porta a bollore l'acqua salata e cuoci la pasta.", "Nel frattempo taglia il pollo a dadini.",
           "Rosola il pollo in padella 6-7 min, con sale e pepe.", "Scola la pasta al dente e uniscila al pollo.",
           "Spegni il fuoco, aggiungi il pesto e il parmigiano e mescola."},
          true, true),
        R("Bowl di quinoa, ceci e verdure", "🥣", 480, 18, 62, 14, 30, {"Salato", "Vegano", "Vegetariano"},
          {"70g quinoa", "120g ceci cotti", "1 zucchina", "1 carota", "1 cucchiaio olio EVO", "Limone, cumino, sale"},
          {"Sciacqua la quinoa e cuocila in acqua salata per 15 min.", "Taglia zucchina e carota a cubetti e saltale in padella 8 min.",
           "Unisci i ceci e il cumino e scalda ancora 2 min.", "Componi la bowl con quinoa e verdure e condisci con olio e limone."},
          false, false),
        R("Salmone al forno con asparagi", "🐟", 460, 38, 8, 28, 25, {"Salato", "Proteico", "Low carb", "Prevalenza Pesce"},
          {"180g filetto di salmone", "200g asparagi", "1 cucchiaio olio EVO", "Limone, sale, pepe, aglio"},
          {"Scalda il forno a 200 °C.", "Elimina la parte dura degli asparagi e disponili in una teglia con il salmone.",
           "Condisci con olio, aglio, sale, pepe e fettine di limone.", "Cuoci in forno per 15-18 min."},
          false, false),
        R("Tonno, fagioli e cipolla rossa", "🥫", 380, 32, 28, 14, 10, {"Salato", "Proteico", "Prevalenza Pesce"},
          {"160g tonno al naturale sgocciolato", "150g fagioli cannellini cotti", "1/2 cipolla rossa", "1 cucchiaio olio EVO", "Aceto, prezzemolo, sale"},
          {"Sciacqua e scola i fagioli.", "Affetta sottile la cipolla rossa e lasciala 5 min in acqua e aceto.",
           "Unisci in una ciotola fagioli, tonno e cipolla scolata.", "Condisci con olio, sale e prezzemolo tritato."},
          false, false),
        R("Curry di lenticchie e spinaci", "🍛", 440, 22, 58, 12, 35, {"Speziato", "Vegano", "Vegetariano", "Salato"},
          {"120g lenticchie rosse decorticate", "200g spinaci freschi", "200ml latte di cocco", "1 cipolla", "1 cucchiaino curry in polvere", "1 cucchiaino curcuma, sale"},
          {"Trita la cipolla e falla appassire in una casseruola.", "Aggiungi curry e curcuma e tosta le spezie 1 min.",
           "Unisci le lenticchie, il latte di cocco e 300 ml d'acqua.", "Cuoci 20 min a fuoco basso, mescolando spesso.",
           "Aggiungi gli spinaci, sala e cuoci finché sono appassiti."},
          false, false),
        R("Tacos di gamberi al peperoncino", "🌮", 510, 30, 48, 18, 25, {"Piccante", "Salato", "Prevalenza Pesce"},
          {"180g gamberi sgusciati", "3 tortillas di mais", "1/2 avocado", "Cavolo cappuccio a julienne", "1 lime", "Peperoncino, paprika, aglio in polvere"},
          {"Condisci i gamberi con peperoncino, paprika e aglio in polvere.", "Saltali in padella ben calda 3-4 min.",
           "Scalda le tortillas in una padella asciutta.", "Farcisci con cavolo, gamberi e avocado e completa con succo di lime."},
          true, false),
        R("Pollo arrabbiato con riso basmati", "🍗", 540, 38, 60, 14, 30, {"Piccante", "Speziato", "Salato", "Proteico"},
          {"150g petto di pollo", "80g riso basmati", "200g passata di pomodoro", "1 spicchio d'aglio", "Peperoncino fresco a piacere", "Olio EVO, basilico, sale"},
          {"Cuoci il riso basmati in acqua salata per 12 min.", "Taglia il pollo a bocconcini.",
           "Soffriggi aglio e peperoncino nell'olio e rosola il pollo.", "Aggiungi la passata e cuoci 10 min, poi sala.",
           "Servi il pollo sul riso con basilico fresco."},
          false, false),
        R("Frittata di albumi con verdure", "🍳", 240, 26, 8, 11, 15, {"Salato", "Proteico", "Low carb", "Vegetariano"},
          {"5 albumi (o 200g albume liquido)", "1 uovo intero", "100g spinaci", "50g pomodorini", "20g feta sbriciolata", "Olio EVO, sale, pepe"},
          {"Sbatti gli albumi con l'uovo, sale e pepe.", "Salta gli spinaci in padella con un filo d'olio e aggiungi i pomodorini a metà.",
           "Versa le uova sulle verdure e cuoci a fuoco basso con il coperchio.", "Completa con la feta e servi."},
          false, true),
        R("Hummus, verdure crude e pita", "🥫", 320, 12, 42, 12, 5, {"Salato", "Vegano", "Vegetariano"},
          {"80g hummus pronto (o fatto con ceci + tahina)", "1 pita integrale", "1 carota", "1 cetriolo", "Sedano a bastoncini"},
          {"Taglia carota, cetriolo e sedano a bastoncini.", "Scalda la pita in padella e tagliala a spicchi.",
           "Servi l'hummus in una ciotolina con verdure e pita."},
          true, false),
        R("Tofu saltato con broccoli e zenzero", "🥦", 360, 24, 22, 18, 20, {"Speziato", "Salato", "Vegano", "Vegetariano", "Proteico"},
          {"180g tofu sodo", "200g cimette di broccoli", "1 cm zenzero fresco", "2 cucchiai salsa di soia", "1 cucchiaino olio di sesamo", "Aglio, peperoncino"},
          {"Taglia il tofu a cubetti e asciugalo con carta da cucina.", "Sbollenta i broccoli 3 min in acqua salata.",
           "Rosola il tofu nell'olio di sesamo finché è dorato.", "Aggiungi zenzero grattugiato, aglio, peperoncino e broccoli.",
           "Sfuma con la salsa di soia e salta ancora 2 min."},
          true, false),
        R("Branzino al cartoccio con limone", "🐟", 320, 36, 4, 16, 30, {"Salato", "Proteico", "Low carb", "Prevalenza Pesce"},
          {"1 branzino intero (~300g pulito)", "1 limone", "2 spicchi d'aglio", "Prezzemolo, timo", "Olio EVO, sale, pepe"},
          {"Scalda il forno a 190 °C.", "Farcisci il branzino con fettine di limone, aglio ed erbe.",
           "Chiudilo in un foglio di carta forno con olio, sale e pepe.", "Cuoci 20-25 min e apri il cartoccio a tavola."},
          false, false),
        R("Overnight oats con banana e cacao", "🥣", 360, 14, 60, 8, 5, {"Dolce", "Vegetariano"},
          {"50g fiocchi d'avena", "200ml latte parzialmente scremato", "1 banana", "1 cucchiaino di cacao amaro", "1 cucchiaino di miele"},
          {"Mescola in un barattolo avena, latte, cacao e miele.", "Chiudi e lascia in frigorifero per tutta la notte.",
           "Al mattino completa con la banana a rondelle."},
          true, true),
        R("Toast integrale con burro d'arachidi e banana", "🍞", 380, 14, 48, 14, 5, {"Dolce", "Vegetariano"},
          {"2 fette di pane integrale", "20g burro d'arachidi", "1 banana", "Cannella in polvere"},
          {"Tosta le fette di pane.", "Spalma il burro d'arachidi sulle fette ancora calde.",
           "Copri con la banana a rondelle e una spolverata di cannella."},
          true, false),
        R("Smoothie bowl ai frutti di bosco", "🍓", 320, 12, 55, 6, 7, {"Dolce", "Vegetariano"},
          {"150g frutti di bosco surgelati", "1 banana", "150g yogurt greco", "20g granola", "1 cucchiaino di semi di chia"},
          {"Frulla i frutti di bosco con metà banana e lo yogurt fino a una crema densa.", "Versa in una ciotola.",
           "Decora con la banana rimasta, la granola e i semi di chia."},
          true, true),
        R("Ricotta al miele con noci", "🍯", 290, 16, 18, 16, 3, {"Dolce", "Vegetariano", "Proteico"},
          {"200g ricotta vaccina", "1 cucchiaio di miele", "15g noci sgusciate", "Scorza di limone"},
          {"Lavora la ricotta con una forchetta finché è cremosa.", "Versala in una coppetta e irrora con il miele.",
           "Completa con le noci spezzettate e la scorza di limone."},
          false, true),
        R("Crepes proteiche alla nutella", "🥞", 410, 32, 38, 14, 12, {"Dolce", "Proteico"},
          {"100g albume", "1 misurino di whey al cioccolato", "40g avena", "1 banana", "15g nutella"},
          {"Frulla albume, whey e avena fino a ottenere una pastella fluida.", "Cuoci le crepes in una padella antiaderente, 1 min per lato.",
           "Farcisci con la nutella e la banana a fettine e arrotola."},
          true, true),
        R("Uova strapazzate con avocado", "🍳", 340, 20, 8, 26, 8, {"Salato", "Proteico", "Low carb", "Vegetariano"},
          {"3 uova", "1/2 avocado", "Olio EVO, sale, pepe", "1 fetta pane integrale tostato (facoltativa)"},
          {"Sbatti le uova con sale e pepe.", "Cuocile in padella con un filo d'olio mescolando a fuoco basso.",
           "Servi con l'avocado a fette e, se vuoi, il pane tostato."},
          true, false),
        R("Bagel salmone affumicato e formaggio spalmabile", "🥯", 470, 28, 50, 16, 5, {"Salato", "Proteico", "Prevalenza Pesce"},
          {"1 bagel integrale", "50g salmone affumicato", "30g formaggio spalmabile light", "Cetriolo a fettine, capperi, aneto"},
          {"Taglia il bagel a metà e tostalo.", "Spalma il formaggio su entrambe le metà.",
           "Farcisci con salmone, cetriolo, capperi e aneto."},
          true, true),
        R("Avocado toast con uovo poché", "🥑", 390, 18, 32, 22, 12, {"Salato", "Vegetariano"},
          {"1 fetta di pane integrale", "1/2 avocado maturo", "1 uovo", "Limone, sale, pepe, peperoncino"},
          {"Tosta il pane e schiaccia l'avocado con limone, sale e pepe.", "Cuoci l'uovo in acqua appena sobbollente per 3 min.",
           "Spalma l'avocado sul pane, adagia l'uovo e completa con il peperoncino."},
          true, false),
        R("Skyr con frutti rossi", "🍞", 130, 16, 14, 0, 2, {"Dolce", "Proteico", "Vegetariano"},
          {"170g skyr naturale", "60g frutti di bosco", "1 cucchiaino di miele (facoltativo)"},
          {"Versa lo skyr in una ciotola.", "Aggiungi i frutti di bosco e, se vuoi, il miele."},
          false, true),
        R("Bresaola e grissini", "🧁", 220, 22, 22, 4, 2, {"Salato", "Proteico"},
          {"80g bresaola", "4 grissini integrali", "Limone"},
          {"Disponi la bresaola su un piatto.", "Irrora con qualche goccia di limone.", "Servi con i grissini."},
          true, false),
        R("Mela e mandorle", "🍎", 200, 5, 28, 9, 1, {"Dolce", "Vegano", "Vegetariano"},
          {"1 mela media", "15g mandorle naturali"},
          {"Lava la mela e tagliala a spicchi.", "Servila con le mandorle."},
          false, false),
        R("Frullato proteico al cioccolato", "🥛", 260, 30, 24, 4, 3, {"Dolce", "Proteico", "Vegetariano"},
          {"250ml latte parzialmente scremato", "1 misurino di whey al cioccolato", "1/2 banana", "Ghiaccio"},
          {"Metti tutti gli ingredienti nel frullatore.", "Frulla 30 secondi e servi subito."},
          true, true),
        R("Hummus di ceci con carote", "🥕", 230, 9, 26, 11, 5, {"Salato", "Vegano", "Vegetariano"},
          {"80g hummus pronto", "2 carote", "Sedano a bastoncini"},
          {"Pela le carote e tagliale a bastoncini con il sedano.", "Servi le verdure con l'hummus."},
          false, false),
        R("Wrap di pollo e verdure", "🌯", 480, 32, 48, 14, 15, {"Salato", "Proteico"},
          {"1 piadina integrale", "120g petto di pollo", "Insalata, pomodorini", "1 cucchiaio salsa yogurt", "Sale, pepe"},
          {"Cuoci il pollo sulla piastra e taglialo a strisce.", "Scalda la piadina e spalmala con la salsa yogurt.",
           "Farcisci con pollo, insalata e pomodorini e arrotola."},
          true, true),
        R("Insalata di farro, ceci e feta", "🥗", 480, 18, 60, 16, 25, {"Salato", "Vegetariano"},
          {"80g farro", "120g ceci cotti", "50g feta", "Pomodorini, cetriolo, olive", "Olio EVO, limone"},
          {"Cuoci il farro in acqua salata per 20 min, poi scolalo e raffreddalo.", "Taglia pomodorini, cetriolo e feta a cubetti.",
           "Unisci tutto con ceci e olive e condisci con olio e limone."},
          true, true),
        R("Riso venere con gamberetti e zucchine", "🍚", 460, 26, 60, 8, 30, {"Salato", "Prevalenza Pesce"},
          {"80g riso venere", "120g gamberetti", "1 zucchina", "1 spicchio d'aglio", "Olio EVO, prezzemolo"},
          {"Cuoci il riso venere in acqua salata per 18 min.", "Salta la zucchina a cubetti con aglio e olio, poi aggiungi i gamberetti per 3 min.",
           "Unisci il riso scolato e completa con il prezzemolo."},
          false, false),
        R("Insalata greca classica", "🥗", 360, 12, 22, 24, 10, {"Salato", "Vegetariano", "Low carb"},
          {"200g pomodori", "1 cetriolo", "1/2 cipolla rossa", "80g feta", "Olive Kalamata", "Olio EVO, origano"},
          {"Taglia pomodori e cetriolo a pezzi e la cipolla ad anelli.", "Unisci le olive e adagia sopra la feta a fette.",
           "Condisci con olio e origano."},
          false, true),
        R("Pasta al tonno e olive", "🍝", 540, 28, 70, 14, 15, {"Salato", "Proteico", "Prevalenza Pesce"},
          {"80g pasta", "120g tonno al naturale sgocciolato", "50g olive nere", "200g passata di pomodoro", "Aglio, olio EVO, prezzemolo"},
          {"Cuoci la pasta in acqua salata.", "In padella scalda aglio e olio, aggiungi passata, tonno e olive e cuoci 8 min.",
           "Scola la pasta, saltala nel sugo e completa con il prezzemolo."},
          true, false),
        R("Risotto ai funghi porcini", "🍚", 510, 12, 78, 14, 30, {"Salato", "Vegetariano"},
          {"80g riso Carnaroli", "30g funghi porcini secchi", "1/2 cipolla", "40ml vino bianco", "20g parmigiano", "Brodo vegetale, burro"},
          {"Ammolla i porcini in acqua tiepida per 15 min, poi strizzali.", "Soffriggi la cipolla, tosta il riso e sfuma con il vino.",
           "Aggiungi i funghi e porta a cottura con il brodo caldo, un mestolo alla volta.", "Manteca fuori dal fuoco con burro e parmigiano."},
          true, true),
        R("Pollo al curry con riso basmati", "🍛", 580, 38, 65, 18, 30, {"Salato", "Speziato", "Proteico"},
          {"150g petto di pollo", "80g riso basmati", "150ml latte di cocco", "1 cipolla", "1 cucchiaino curry in polvere", "Olio EVO, sale"},
          {"Cuoci il riso basmati in acqua salata.", "Rosola la cipolla tritata nell'olio e aggiungi il pollo a cubetti.",
           "Unisci il curry e il latte di cocco e cuoci 12 min a fuoco basso.", "Sala e servi con il riso."},
          false, false),
        R("Lasagna alla bolognese (porzione)", "🍝", 580, 28, 50, 28, 60, {"Salato", "Proteico"},
          {"Lasagne all'uovo", "Ragù di carne", "Besciamella", "Parmigiano grattugiato"},
          {"Alterna in una pirofila strati di lasagne, ragù, besciamella e parmigiano.", "Termina con besciamella e parmigiano.",
           "Cuoci in forno a 180 °C per 35-40 min e lascia riposare 10 min."},
          true, true),
        R("Polpette di tacchino al forno", "🍝", 420, 38, 24, 18, 40, {"Salato", "Proteico"},
          {"200g macinato di tacchino", "40g pangrattato", "1 uovo", "20g parmigiano", "200g passata di pomodoro", "Aglio, basilico"},
          {"Impasta il macinato con pangrattato, uovo e parmigiano e forma le polpette.", "Disponile in una teglia con la passata, l'aglio e il basilico.",
           "Cuoci in forno a 190 °C per 25 min."},
          true, true),
        R("Vellutata di zucca e zenzero", "🍛", 220, 6, 32, 8, 30, {"Salato", "Vegano", "Vegetariano"},
          {"400g zucca", "1 patata media", "1 cipolla", "1 cm zenzero fresco", "500ml brodo vegetale", "Olio EVO, sale, pepe"},
          {"Taglia zucca, patata e cipolla a pezzi e rosolale nell'olio.", "Aggiungi lo zenzero e il brodo e cuoci 20 min.",
           "Frulla fino a ottenere una crema e regola di sale e pepe."},
          true, false),
        R("Insalatona di tonno, fagioli e mais", "🥗", 380, 32, 32, 12, 8, {"Salato", "Proteico", "Prevalenza Pesce"},
          {"160g tonno al naturale", "120g fagioli cannellini cotti", "80g mais", "Insalata mista, pomodorini", "Olio EVO, aceto"},
          {"Sciacqua fagioli e mais e scolali.", "Unisci in una ciotola insalata, pomodorini, fagioli, mais e tonno.",
           "Condisci con olio e aceto."},
          false, false),
        R("Frittata di zucchine al forno", "🍳", 290, 22, 8, 18, 30, {"Salato", "Vegetariano", "Low carb", "Proteico"},
          {"4 uova", "2 zucchine", "20g parmigiano", "Olio EVO, sale, pepe, basilico"},
          {"Grattugia le zucchine e strizzale.", "Sbatti le uova con parmigiano, sale, pepe e basilico e unisci le zucchine.",
           "Versa in una teglia unta e cuoci a 180 °C per 20 min."},
          false, true),
        R("Pollo grigliato con insalata mista", "🍗", 320, 36, 8, 14, 15, {"Salato", "Proteico", "Low carb"},
          {"180g petto di pollo", "100g insalata mista", "100g pomodorini", "1 cucchiaio olio EVO", "Limone, sale, pepe"},
          {"Griglia il pollo 5 min per lato.", "Prepara l'insalata con i pomodorini.",
           "Affetta il pollo, adagialo sull'insalata e condisci con olio, limone, sale e pepe."},
          false, false),
        R("Bistecca di manzo con patate al rosmarino", "🥩", 620, 42, 38, 30, 35, {"Salato", "Proteico"},
          {"200g controfiletto di manzo", "300g patate", "Rosmarino, aglio", "Olio EVO, sale grosso, pepe"},
          {"Taglia le patate a spicchi e cuocile in forno a 200 °C con olio, aglio e rosmarino per 30 min.",
           "Scalda bene una piastra e cuoci la bistecca 3-4 min per lato.", "Lascia riposare la carne 2 min, poi condisci con sale grosso e pepe."},
          false, false),
        R("Salmone teriyaki con riso", "🍣", 550, 36, 60, 18, 25, {"Salato", "Proteico", "Prevalenza Pesce"},
          {"180g filetto di salmone", "80g riso basmati", "2 cucchiai salsa teriyaki", "Sesamo, cipollotto", "Olio"},
          {"Cuoci il riso in acqua salata.", "Rosola il salmone in padella con un filo d'olio 4 min per lato e glassalo con la salsa teriyaki.",
           "Servi sul riso con sesamo e cipollotto."},
          true, false),
        R("Cous cous di verdure e ceci", "🍛", 480, 16, 72, 12, 25, {"Salato", "Vegano", "Vegetariano"},
          {"80g cous cous", "120g ceci cotti", "1 zucchina", "1 carota", "1 peperone", "Curcuma, cumino, olio EVO"},
          {"Reidrata il cous cous con acqua bollente salata e sgranalo.", "Salta le verdure a cubetti con curcuma e cumino, poi aggiungi i ceci.",
           "Unisci le verdure al cous cous e condisci con olio."},
          true, false),
        R("Hamburger di legumi con patate dolci", "🍔", 510, 18, 70, 16, 35, {"Salato", "Vegano", "Vegetariano"},
          {"150g lenticchie cotte", "50g pangrattato", "1/2 cipolla", "300g patate dolci", "Spezie, olio EVO"},
          {"Cuoci le patate dolci a spicchi in forno a 200 °C per 25 min.", "Frulla le lenticchie con cipolla, pangrattato e spezie e forma gli hamburger.",
           "Cuocili in padella con un filo d'olio 4 min per lato."},
          true, false),
        R("Buddha bowl quinoa, edamame e tofu", "🥣", 510, 26, 56, 18, 25, {"Salato", "Vegano", "Vegetariano", "Proteico"},
          {"80g quinoa", "100g tofu sodo", "80g edamame", "1 carota", "1/2 avocado", "Salsa di soia, sesamo"},
          {"Cuoci la quinoa in acqua salata per 15 min.", "Rosola il tofu a cubetti con la salsa di soia.",
           "Sbollenta gli edamame 3 min e taglia carota e avocado.", "Componi la bowl e completa con il sesamo."},
          true, false),
        R("Pasta integrale con pomodoro e basilico", "🍝", 460, 14, 80, 8, 15, {"Salato", "Vegano", "Vegetariano"},
          {"80g pasta integrale", "200g passata di pomodoro", "Aglio, olio EVO, basilico, sale"},
          {"Cuoci la pasta in acqua salata.", "Scalda aglio e olio, aggiungi la passata e cuoci 10 min.",
           "Scola la pasta, condiscila con il sugo e il basilico fresco."},
          true, false),
        R("Insalata di lenticchie e rucola", "🥗", 320, 18, 40, 8, 5, {"Salato", "Vegano", "Vegetariano", "Proteico"},
          {"150g lenticchie cotte", "50g rucola", "100g pomodorini", "1 cucchiaio olio EVO", "Limone, sale, pepe"},
          {"Sciacqua e scola le lenticchie.", "Unisci rucola e pomodorini tagliati a metà.",
           "Condisci con olio, limone, sale e pepe."},
          false, false),
        R("Wok di tempeh e verdure miste", "🥦", 420, 28, 28, 22, 20, {"Salato", "Vegano", "Vegetariano", "Proteico", "Speziato"},
          {"180g tempeh", "1 peperone", "1 carota", "100g broccoli", "Salsa di soia, zenzero, aglio, olio di sesamo"},
          {"Taglia il tempeh a cubetti e le verdure a listarelle.", "Scalda l'olio di sesamo nel wok con aglio e zenzero.",
           "Salta il tempeh finché è dorato, poi aggiungi le verdure.", "Sfuma con la salsa di soia e cuoci ancora 3 min."},
          true, false),
        R("Spaghetti alle vongole", "🍝", 480, 22, 70, 10, 25, {"Salato", "Prevalenza Pesce"},
          {"80g spaghetti", "300g vongole sgusciate", "Aglio, olio EVO, vino bianco, prezzemolo, peperoncino"},
          {"Cuoci gli spaghetti in acqua salata.", "Soffriggi aglio e peperoncino nell'olio e aggiungi le vongole.",
           "Sfuma con il vino bianco e cuoci 2 min.", "Scola gli spaghetti al dente, saltali con le vongole e completa con il prezzemolo."},
          true, false),
        R("Orata in crosta di sale", "🐟", 340, 38, 0, 18, 35, {"Salato", "Proteico", "Low carb", "Prevalenza Pesce"},
          {"1 orata (~400g)", "1 kg sale grosso", "1 albume", "Limone, erbe aromatiche"},
          {"Mescola il sale grosso con l'albume.", "Farcisci l'orata con limone ed erbe e coprila interamente con il sale in una teglia.",
           "Cuoci a 200 °C per 30 min, rompi la crosta e sfiletta."},
          false, false),
        R("Polpo e patate", "🐙", 380, 32, 38, 10, 60, {"Salato", "Proteico", "Prevalenza Pesce"},
          {"400g polpo", "300g patate", "Olio EVO, prezzemolo, limone, aglio, sale"},
          {"Cuoci il polpo in acqua bollente per 45 min e lascialo intiepidire nell'acqua.", "Lessa le patate e tagliale a tocchetti.",
           "Taglia il polpo a pezzi e condisci tutto con olio, limone, aglio e prezzemolo."},
          false, false),
    };
    return recipes;
}

// Reports whether dairy or gluten words are absent, after cutting out the phrases that merely look
// like them. For "200ml latte di cocco" and "80g riso basmati" the dairy copy loses "latte di
// cocco", neither scan finds a word and both results are true. An empty list gives true twice as
// well, so true means "no known word", not proof that the food is free of either.
DietKeywordCheck dietKeywordCheck(const QStringList& ingredients)
{
    const DietKeywordPatterns& p = dietKeywordPatterns();
    // The patterns are written in lower case, hence toLower(). The bar between two ingredients is
    // no whitespace, so a phrase with \s+ cannot begin in one ingredient and end in the next.
    const QString t = ingredients.join(QStringLiteral(" | ")).toLower();
    // Each scan cuts from a copy of its own, so what is removed for one cannot hide a word from
    // the other.
    QString lactose = t;
    lactose.remove(p.plantMilk);
    QString gluten = t;
    gluten.remove(QStringLiteral("tortilla di mais"));
    // "100g farina di riso" shrinks to "100g " and passes, while "100g farina integrale" keeps its
    // "farina" and is caught.
    gluten.remove(p.glutenFreeFlour);
    DietKeywordCheck out;
    // One hit is enough to turn the answer to false; where it stands does not matter.
    out.noLactoseWord = !p.dairy.match(lactose).hasMatch();
    out.noGlutenWord = !p.gluten.match(gluten).hasMatch();
    return out;
}

// Merges hand-set data with the keyword scan, and for gluten and lactose both have to be clear.
// "170g skyr naturale" contains no listed dairy word, yet its recipe is marked as possibly holding
// lactose and so is not lactose-free. "50g fiocchi d'avena" likewise escapes the gluten pattern
// and is covered by the mark.
DietFlags dietFlags(const RecipeSuggestion& recipe)
{
    DietFlags f;
    f.vegan = recipe.tags.contains(QStringLiteral("Vegano"));
    // Vegan implies vegetarian, so an entry tagged just "Vegano" is still found by the vegetarian
    // filter.
    f.vegetarian = f.vegan || recipe.tags.contains(QStringLiteral("Vegetariano"));
    const DietKeywordCheck words = dietKeywordCheck(recipe.ingredients);
    f.glutenFree = !recipe.mayHoldGluten && words.noGlutenWord;
    f.lactoseFree = !recipe.mayHoldLactose && words.noLactoseWord;
    return f;
}

// Pairs each label with a test on a recipe and its flags. The label is also the key that
// filterRecipes() looks up, so changing its text means changing the active labels passed there.
// The lambda is called on the spot, which fills the static table once.
const QList<DietFilter>& dietFilters()
{
    static const QList<DietFilter> filters = [] {
        // Makes a test for a plain tag. The inner lambda copies name, because the local variable
        // is gone once this helper returns.
        const auto tag = [](const char* t) {
            const QString name = QString::fromUtf8(t);
            return [name](const RecipeSuggestion& r, const DietFlags&) { return r.tags.contains(name); };
        };
        QList<DietFilter> out;
        out.append({QStringLiteral("Dolce"), tag("Dolce")});
        out.append({QStringLiteral("Salato"), tag("Salato")});
        out.append({QStringLiteral("Proteico"), tag("Proteico")});
        out.append({QStringLiteral("Low carb"), tag("Low carb")});
        // From here to "Senza glutine" the tests read the computed flags instead of raw tags,
        // which brings in the vegan-implies-vegetarian rule, the marks and the keyword scan.
        out.append({QStringLiteral("Vegano"), [](const RecipeSuggestion&, const DietFlags& f) { return f.vegan; }});
        out.append({QStringLiteral("Vegetariano"), [](const RecipeSuggestion&, const DietFlags& f) { return f.vegetarian; }});
        out.append({QStringLiteral("Senza lattosio"), [](const RecipeSuggestion&, const DietFlags& f) { return f.lactoseFree; }});
        out.append({QStringLiteral("Senza glutine"), [](const RecipeSuggestion&, const DietFlags& f) { return f.glutenFree; }});
        // The limit is inclusive: a recipe of 15 minutes passes and one of 20 does not.
        out.append({QStringLiteral("Veloce ≤15 min"), [](const RecipeSuggestion& r, const DietFlags&) { return r.minutes <= 15; }});
        return out;
    }();
    return filters;
}

// Keeps the recipes that pass every recognised label, in their original order. With "Salato" and
// "Veloce ≤15 min" active, the egg-white frittata at 15 minutes stays and the chicken and avocado
// salad at 20 drops out. Labels that match no filter are ignored, and with no tests left all
// recipes are returned. The pointers lead into the list passed in, so it must outlive them and
// stay unchanged; do not pass a temporary.
QList<const RecipeSuggestion*> filterRecipes(const QList<RecipeSuggestion>& recipes, const QStringList& active)
{
    // Points into the static filter table, whose entries do not move, so no test function has to
    // be copied.
    QList<const DietFilter*> tests;
    for (const QString& label : active)
        for (const DietFilter& f : dietFilters())
            if (f.label == label) {
                tests << &f;
                break;
            }
    QList<const RecipeSuggestion*> out;
    // Has to iterate by reference: the address taken below would otherwise be that of a loop copy
    // that is gone after the iteration.
    for (const RecipeSuggestion& r : recipes) {
        // Worked out once for the recipe and shared by its tests, because the keyword scan behind
        // it runs several regular expressions.
        const DietFlags flags = dietFlags(r);
        if (std::all_of(tests.begin(), tests.end(), [&](const DietFilter* f) { return f->test(r, flags); }))
            out << &r;
    }
    return out;
}

ToleranceBadge::ToleranceBadge(const QString& label, const QColor& color, const QString& icon, QWidget* parent)
    : QWidget(parent)
    , m_label(label)
    , m_color(color)
    , m_icon(icon)
{
    setObjectName(QStringLiteral("toleranceBadge"));
}

// Adds left padding 6, icon column 10, gap 3, text and right padding 6, so a text 40 wide needs
// 65. The same offsets and the same font appear in paintEvent(); change them together or the label
// will be cut off or sit off balance.
QSize ToleranceBadge::sizeHint() const
{
    const QFontMetrics fm(AppTheme::font(10, 600));
    return {6 + 10 + 3 + fm.horizontalAdvance(m_label) + 6, std::max(10, fm.height()) + 4};
}

void ToleranceBadge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The outline is 0.5 wide and centred on its path, so moving the box in by half of that keeps
    // the stroke inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    p.setPen(QPen(AppColors::withOpacity(m_color, 0.3), 0.5));
    p.setBrush(AppColors::withOpacity(m_color, 0.16));
    p.drawRoundedRect(box, 6, 6);
    // Text is drawn with the pen, so the faint outline pen must give way to the full colour first.
    p.setPen(m_color);
    QFont iconFont = AppTheme::font(8, 400);
    p.setFont(iconFont);
    // The icon is centred in a column 10 wide that starts after the left padding, which keeps
    // labels aligned whatever the width of the glyph.
    p.drawText(QRectF(6, 0, 10, height()), Qt::AlignCenter, m_icon);
    p.setFont(AppTheme::font(10, 600));
    // The text starts at 19, the sum of padding, icon column and gap. At the hinted width of 65
    // that leaves 46 for a text of 40, and the remaining 6 are the right padding.
    p.drawText(QRectF(6 + 10 + 3, 0, width() - 19, height()), Qt::AlignLeft | Qt::AlignVCenter, m_label);
}

// Shows the preparation time followed by the diet badges that dietFlags() grants. The quinoa,
// chickpea and vegetable bowl gives "30 min", "Vegano", "No lattosio" and "No glutine". m_texts
// records the same strings in the same order, so the content can be read without walking through
// the widgets.
RecipeBadgeRow::RecipeBadgeRow(const RecipeSuggestion& recipe, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("recipeBadgeRow"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* row = new RecipeWrapRow(6, 4, true, this);
    const QString minutes = QString::number(recipe.minutes) + QStringLiteral(" min");
    row->add(StyledText::label(minutes, 11, 500, AppColors::grey500, nullptr,
                               StyledText::Option::paletteColour));
    m_texts << minutes;
    const DietFlags f = dietFlags(recipe);
    // Adds the widget and its text in one step, which keeps m_texts in line with what is shown.
    // The badge is created without a parent because add() adopts it.
    const auto badge = [&](const QString& label, const QColor& color, const QString& icon) {
        row->add(new ToleranceBadge(label, color, icon));
        m_texts << label;
    };
    if (f.vegan)
        badge(QStringLiteral("Vegano"), AppColors::success, QStringLiteral("❦"));
    // A vegan recipe has both flags set, so the second condition prevents two badges that say
    // nearly the same thing.
    if (f.vegetarian && !f.vegan)
        badge(QStringLiteral("Veg"), AppColors::success, QStringLiteral("✿"));
    if (f.lactoseFree)
        badge(QStringLiteral("No lattosio"), AppColors::macroCarbs, QStringLiteral("⊘"));
    if (f.glutenFree)
        badge(QStringLiteral("No glutine"), AppColors::amber, QStringLiteral("✱"));
    layout->addWidget(row);
}

// The text is upper-cased here, so callers pass it in normal spelling.
QLabel* sectionTitle(const QString& text, QWidget* parent)
{
    auto* label = StyledText::label(text.toUpper(), 11, 800, AppColors::grey500, parent,
                                    StyledText::Option::paletteColour);
    // Letter spacing is set on a copy of the label's font, which has to be put back with setFont()
    // to take effect.
    QFont f = label->font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    label->setFont(f);
    label->setObjectName(QStringLiteral("recipeSectionTitle"));
    return label;
}

// One colour does two jobs, full strength for the text and 16 percent opacity for the background.
// With no parent given, the chip waits for RecipeWrapRow::add() to adopt it.
QLabel* bigChip(const QString& text, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("recipeBigChip"));
    label->setFont(AppTheme::font(12, 800));
    // HexArgb is needed for the background because the default name() drops the alpha channel, and
    // the chip would come out in the solid text colour.
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 8px; padding: 6px 10px; }")
                             .arg(color.name(), AppColors::withOpacity(color, 0.16).name(QColor::HexArgb)));
    return label;
}

// Builds a dismiss button on top, a scrolling body in the middle and a button bar below, so that
// the actions stay in reach however long the recipe is. There are three ways out, each with its
// own result: ✕ sends an empty QVariant, "Chiudi" false and the add button true. The recipe is
// read while the widgets are built; the button handlers capture just this.
RecipeDetailSheet::RecipeDetailSheet(const RecipeSuggestion& recipe, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("recipeDetailSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(8);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(12, 0, 12, 0);
    top->addStretch(1);
    auto* dismiss = new QToolButton(this);
    dismiss->setObjectName(QStringLiteral("recipeDetailDismiss"));
    dismiss->setText(QStringLiteral("✕"));
    dismiss->setAutoRaise(true);
    dismiss->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: transparent; border: none; font-size: 16px; }").arg(AppColors::text.name()));
    dismiss->setCursor(Qt::PointingHandCursor);
    // An invalid QVariant marks a dismissal without an answer, which showRecipeDetail() reports as
    // an empty optional.
    connect(dismiss, &QToolButton::clicked, this, [this] { closeDietSheet(this, QVariant()); });
    top->addWidget(dismiss);
    m_dismiss = dismiss;
    column->addLayout(top);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // Makes the body follow the width of the viewport, which the wrapping labels and chip rows
    // need in order to know where to break.
    scroll->setWidgetResizable(true);
    // The content wraps to the available width, so sideways scrolling is switched off.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    // Has no parent yet; the scroll area takes ownership in setWidget() further down.
    auto* body = new QWidget;
    auto* b = new QVBoxLayout(body);
    b->setContentsMargins(20, 0, 20, 12);
    // The layout adds no gaps of its own, so the vertical distances come from the addSpacing()
    // calls between the parts.
    b->setSpacing(0);
    auto* emoji = StyledText::label(recipe.emoji, 48, 400, AppColors::text, body,
                                    StyledText::Option::paletteColour);
    emoji->setAlignment(Qt::AlignCenter);
    b->addWidget(emoji);
    b->addSpacing(14);
    auto* name = StyledText::label(recipe.name, 20, 800, AppColors::text, body,
                                   StyledText::Option::paletteColour);
    name->setObjectName(QStringLiteral("recipeDetailName"));
    name->setAlignment(Qt::AlignCenter);
    name->setWordWrap(true);
    b->addWidget(name);
    b->addSpacing(12);
    // The chips wrap as a centred group, so on a narrow sheet the last ones move to a second line
    // instead of being squeezed.
    auto* chips = new RecipeWrapRow(8, 8, true, body);
    chips->add(bigChip(QString::number(recipe.kcal) + QStringLiteral(" kcal"), AppColors::primary));
    chips->add(bigChip(QStringLiteral("Proteine %1g").arg(recipe.protein), AppColors::summaryProtein));
    chips->add(bigChip(QStringLiteral("Carbo %1g").arg(recipe.carbs), AppColors::summaryCarbs));
    chips->add(bigChip(QStringLiteral("Grassi %1g").arg(recipe.fat), AppColors::macroCarbs));
    chips->add(bigChip(QString::number(recipe.minutes) + QStringLiteral(" min"), AppColors::grey500));
    b->addWidget(chips);
    b->addSpacing(10);
    b->addWidget(new RecipeBadgeRow(recipe, body));
    // The spacing belongs to the tag row, so a recipe without tags leaves no extra gap.
    if (!recipe.tags.isEmpty()) {
        b->addSpacing(10);
        auto* tags = new RecipeWrapRow(6, 6, true, body);
        for (const QString& t : recipe.tags) {
            auto* chip = new QLabel(t);
            chip->setObjectName(QStringLiteral("recipeTagChip"));
            chip->setFont(AppTheme::font(11, 500));
            chip->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 10px; padding: 4px 10px; }")
                                    .arg(AppColors::grey500.name(), AppColors::white(0.06).name(QColor::HexArgb)));
            tags->add(chip);
        }
        b->addWidget(tags);
    }
    b->addSpacing(20);
    b->addWidget(sectionTitle(QStringLiteral("Ingredienti"), body));
    b->addSpacing(10);
    for (const QString& line : recipe.ingredients) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        auto* dot = new QLabel(body);
        dot->setFixedSize(5, 5);
        dot->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 2px; }").arg(AppColors::primary.name()));
        // Centred on the whole row, so beside an ingredient of two lines the dot sits between
        // them.
        row->addWidget(dot, 0, Qt::AlignVCenter);
        auto* text = StyledText::label(line, 14, 400, AppColors::text, body,
                                       StyledText::Option::paletteColour);
        text->setObjectName(QStringLiteral("recipeIngredient"));
        text->setWordWrap(true);
        // The stretch gives the text the width left by the dot, and within that width the line
        // wraps.
        row->addWidget(text, 1);
        b->addLayout(row);
        b->addSpacing(6);
    }
    // Comes on top of the 6 left after the last ingredient, so the next heading stands 22 below
    // it.
    b->addSpacing(16);
    b->addWidget(sectionTitle(QStringLiteral("Preparazione"), body));
    b->addSpacing(10);
    // Runs by index because the number shown is the position plus one: step 0 is labelled "1".
    for (int i = 0; i < recipe.steps.size(); ++i) {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        auto* number = StyledText::label(QString::number(i + 1), 12, 900, AppColors::primary, body,
                                         StyledText::Option::paletteColour);
        number->setObjectName(QStringLiteral("recipeStepNumber"));
        // The radius of 12 in the style sheet is half of this side and makes the background a
        // circle; change the two together.
        number->setFixedSize(24, 24);
        number->setAlignment(Qt::AlignCenter);
        number->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 12px; }")
                                  .arg(AppColors::withOpacity(AppColors::primary, 0.18).name(QColor::HexArgb)));
        // Aligned to the top, so the number stays beside the first line of a step that wraps.
        row->addWidget(number, 0, Qt::AlignTop);
        auto* text = StyledText::label(recipe.steps[i], 14, 400, AppColors::text, body,
                                       StyledText::Option::paletteColour);
        text->setObjectName(QStringLiteral("recipeStep"));
        text->setWordWrap(true);
        row->addWidget(text, 1);
        b->addLayout(row);
        b->addSpacing(12);
    }
    // Takes up spare height when the recipe is shorter than the viewport, which keeps the rows
    // together at the top.
    b->addStretch(1);
    // Called once the body has its layout and content, as QScrollArea expects; from here on the
    // scroll area owns the body.
    scroll->setWidget(body);
    // The stretch factor gives spare height to the scrolling part, so the top row and the button
    // bar keep their natural size.
    column->addWidget(scroll, 1);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(20, 0, 20, 0);
    bar->setSpacing(8);
    auto* close = new QPushButton(QStringLiteral("Chiudi"), this);
    close->setObjectName(QStringLiteral("recipeDetailClose"));
    close->setMinimumHeight(48);
    close->setCursor(Qt::PointingHandCursor);
    close->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %2;"
                                        " border-radius: 16px; font-size: 14px; font-weight: 600; }")
                             .arg(AppColors::text.name(), AppColors::white(0.2).name(QColor::HexArgb)));
    // Sends a real false, which a caller can tell apart from the empty result of the ✕ button.
    connect(close, &QPushButton::clicked, this, [this] { closeDietSheet(this, false); });
    bar->addWidget(close, 1);
    // Closing with true only reports the choice; nothing is written to the diary here, so that is
    // left to whoever awaits the result.
    auto* add = new PrimaryButton(QStringLiteral("+  Aggiungi al diario"), [this] { closeDietSheet(this, true); }, this);
    add->setObjectName(QStringLiteral("recipeDetailAdd"));
    // Stretch 2 against 1 for "Chiudi" shares the width in thirds: of 300 available, about 200 go
    // to this button and 100 to the other.
    bar->addWidget(add, 2);
    column->addLayout(bar);
    m_add = add;
    m_close = close;
}

// Opens the sheet and waits for it to close, with three outcomes: true for add, false for "Chiudi"
// and an empty optional for a dismissal. The recipe reference is used before the first suspension
// and not afterwards, so it need not stay valid while the sheet is open.
QCoro::Task<std::optional<bool>> showRecipeDetail(QWidget* context, const RecipeSuggestion& recipe)
{
    auto* sheet = new RecipeDetailSheet(recipe);
    const QVariant result = co_await showDietSheet(context, sheet, 0.92, 0.6, 0.95);
    // Has to be tested before toBool(), which turns an invalid QVariant into false and would make
    // a dismissal look like "Chiudi".
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.toBool();
}

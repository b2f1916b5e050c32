// The songs each challenge level draws from, by catalogue title: the
// catalogue's songs filed by their speed (tiles per second of the first
// paragraph: up to 3.5, up to 5.8, above), in table order, as
// LCDataManager::FindSongsForChallenges proposes them. Each list holds the
// song named after its own level. Regenerate them with that proposal when a
// sheet's tempo or baseBeats changes; the library test compares the two.
#include "progress/lc_data_manager.h"

namespace kf {

const char* DefaultBeginnerSongs() {
    return "Amazing Grace|Auld Lang Syne|Beginner Challenge|Brahms' Lullaby|Canon|Clair de Lune|Deck the Halls|"
           "Frère Jacques|Going Home|Greensleeves|Gymnopédie No. 1|Hark! The Herald Angels Sing|"
           "In the Hall of the Mountain King|Jesu, Joy of Man's Desiring|Jingle Bells|Joy to the World|Minuet in G|"
           "Moonlight Sonata|Morning Mood|Nocturne in E-flat|O Christmas Tree|Ode to Joy|Oh! Susanna|Sakura Sakura|"
           "Scarborough Fair|Silent Night|Spring|Swan Lake|The Blue Danube|Toccata and Fugue|"
           "Twinkle Twinkle Little Star|We Wish You a Merry Christmas";
}

const char* DefaultSkilledSongs() {
    return "Carol of the Bells|Für Elise|Hungarian Dance No. 5|Prelude in C|Skilled Challenge|Symphony No. 40|"
           "The Entertainer|Turkish March|Yankee Doodle";
}

const char* DefaultMasteredSongs() { return "Can-Can|Master Challenge|William Tell Overture"; }

}  // namespace kf

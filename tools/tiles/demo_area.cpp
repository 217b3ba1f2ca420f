/*
 * Supplies the data for the offline map: a sketch of land, lakes, parks, roads and labels as
 * literal coordinates, and the geographic ranges whose tiles are to be drawn. Regular street grids
 * are generated, the rest is typed in. The sketch is built on first use and then shared read-only,
 * while the ranges are made anew on each call. Points are longitude first, but a TileRange runs
 * south, west, north, east, so the two must not be mixed up.
 */
#include "tools/tiles/demo_area.h"

namespace tavimo::tiles {
namespace {

// Numbers ending in 11 to 13 take "th" before the last digit is looked at: 21 gives "21st" and 2
// gives "2nd", but 11 gives "11th" and 112 gives "112th".
QString ordinal(int n) {
    const int tens = n % 100;
    const char* suffix = tens >= 11 && tens <= 13 ? "th" : n % 10 == 1 ? "st" : n % 10 == 2 ? "nd" : n % 10 == 3 ? "rd" : "th";
    return QString::number(n) + QLatin1String(suffix);
}

// A neighbourhood's street grid: "Main" roads run east–west, "Cross" roads north–south.
void addGrid(QList<Road>& roads, double west, double east, double south, double north, double step) {
    // The first road lies half a step inside the southern edge, so no road runs along the border
    // itself. The step is in degrees for both directions and must be positive, or the loops would
    // not end.
    int n = 1;
    for (double lat = south + step / 2; lat < north; lat += step, ++n)
        roads.append({ordinal(n) + QLatin1String(" Main"), RoadKind::Street, {{west, lat}, {east, lat}}});
    // Numbering starts again, so each grid has its own "1st Main" and "1st Cross".
    n = 1;
    for (double lon = west + step / 2; lon < east; lon += step, ++n)
        roads.append({ordinal(n) + QLatin1String(" Cross"), RoadKind::Street, {{lon, south}, {lon, north}}});
}

DemoArea build() {
    // Outlines do not repeat their first point, because the painter closes each polygon itself.
    // The last corners of the mainland, at 30° north, only close the shape far above the drawn
    // ranges, which end at 22°.
    DemoArea a;
    // The peninsula from the Gujarat coast down to the southern tip and up the east coast; then the island.
    a.land.append({{68.0, 23.5}, {69.0, 22.3}, {70.0, 21.0}, {72.6, 21.0}, {72.8, 19.0}, {73.0, 17.5}, {73.3, 16.3},
                   {73.7, 15.5}, {74.1, 14.8}, {74.4, 14.0}, {74.7, 13.3}, {74.85, 12.9}, {75.1, 12.3}, {75.5, 11.7},
                   {75.8, 11.1}, {76.0, 10.5}, {76.2, 9.9},  {76.35, 9.4}, {76.6, 8.9},  {77.0, 8.4},  {77.55, 8.08},
                   {77.8, 8.2},  {78.2, 8.8},  {78.4, 9.3},  {79.2, 9.3},  {79.4, 10.3}, {79.85, 10.35}, {79.85, 11.2},
                   {79.8, 12.0}, {80.15, 12.7}, {80.3, 13.1}, {80.25, 13.8}, {80.1, 14.6}, {80.05, 15.5}, {80.3, 15.9},
                   {81.2, 16.3}, {82.3, 16.7}, {83.2, 17.6}, {84.1, 18.3}, {84.9, 19.2}, {85.6, 19.8}, {86.8, 20.8},
                   {87.0, 21.5}, {88.2, 21.7}, {89.0, 21.9}, {92.0, 22.0}, {92.0, 30.0}, {68.0, 30.0}});
    a.land.append({{79.85, 9.8}, {80.25, 9.8}, {80.9, 8.9}, {81.3, 8.4}, {81.9, 7.3}, {81.7, 6.5}, {80.9, 5.95},
                   {80.1, 6.1}, {79.85, 6.9}, {79.8, 8.1}});

    // Lakes and parks are drawn from zoom 11 and named from zoom 14, with the name at the average
    // of the corner points. Adding corners along one side therefore pulls the name towards that
    // side.
    a.water = {
        {QStringLiteral("Ulsoor Lake"),
         {{77.6170, 12.9850}, {77.6200, 12.9875}, {77.6245, 12.9862}, {77.6252, 12.9822}, {77.6215, 12.9792}, {77.6180, 12.9806}}},
        {QStringLiteral("Bellandur Lake"),
         {{77.6580, 12.9300}, {77.6650, 12.9370}, {77.6760, 12.9392}, {77.6870, 12.9342}, {77.6900, 12.9262}, {77.6800, 12.9232},
          {77.6680, 12.9252}}},
        {QStringLiteral("Agara Lake"),
         {{77.6370, 12.9240}, {77.6420, 12.9262}, {77.6456, 12.9232}, {77.6422, 12.9196}, {77.6380, 12.9205}}},
    };
    a.parks = {
        {QStringLiteral("Cubbon Park"), {{77.5880, 12.9800}, {77.5990, 12.9790}, {77.6002, 12.9722}, {77.5960, 12.9690}, {77.5880, 12.9712}}},
        {QStringLiteral("Lalbagh"), {{77.5800, 12.9530}, {77.5900, 12.9542}, {77.5912, 12.9460}, {77.5850, 12.9432}, {77.5800, 12.9470}}},
        {QStringLiteral("Defence Colony Park"), {{77.6440, 12.9765}, {77.6472, 12.9765}, {77.6472, 12.9744}, {77.6440, 12.9744}}},
        {QStringLiteral("Koramangala Park"), {{77.6178, 12.9322}, {77.6214, 12.9322}, {77.6214, 12.9301}, {77.6178, 12.9301}}},
    };

    // Streets first, so that the main roads are drawn over them.
    addGrid(a.roads, 77.6320, 77.6500, 12.9620, 12.9845, 0.0022);  // Indiranagar
    // Latitudes 12.92725 to 12.94225 give seven Main roads here, and longitudes 77.61325 to
    // 77.63575 give ten Cross roads.
    addGrid(a.roads, 77.6120, 77.6360, 12.9260, 12.9440, 0.0025);  // Koramangala
    addGrid(a.roads, 77.6300, 77.6560, 12.9050, 12.9190, 0.0028);  // HSR Layout
    // The kind sets a road's colours, its width and the zoom it first appears at. Bends are plain
    // corner points, and the name goes on the longest straight stretch between two of them, so
    // splitting a stretch can cost a road its label.
    a.roads += {
        {QStringLiteral("100 Feet Road"), RoadKind::Main,
         {{77.6405, 12.9860}, {77.6410, 12.9760}, {77.6412, 12.9719}, {77.6418, 12.9650}, {77.6425, 12.9585}}},
        {QStringLiteral("CMH Road"), RoadKind::Main, {{77.6235, 12.9795}, {77.6330, 12.9785}, {77.6405, 12.9782}, {77.6480, 12.9780}}},
        {QStringLiteral("80 Feet Road"), RoadKind::Main,
         {{77.6120, 12.9372}, {77.6200, 12.9360}, {77.6245, 12.9352}, {77.6300, 12.9345}, {77.6370, 12.9335}}},
        {QStringLiteral("MG Road"), RoadKind::Main, {{77.5980, 12.9755}, {77.6070, 12.9750}, {77.6160, 12.9740}, {77.6230, 12.9735}}},
        {QStringLiteral("Residency Road"), RoadKind::Main, {{77.5980, 12.9690}, {77.6080, 12.9705}, {77.6160, 12.9720}}},
        {QStringLiteral("Richmond Road"), RoadKind::Main, {{77.5960, 12.9640}, {77.6080, 12.9650}, {77.6150, 12.9662}}},
        {QStringLiteral("Sarjapur Road"), RoadKind::Main, {{77.6200, 12.9250}, {77.6400, 12.9200}, {77.6600, 12.9150}, {77.6900, 12.9080}}},
        {QStringLiteral("Old Airport Road"), RoadKind::Highway,
         {{77.6180, 12.9590}, {77.6350, 12.9600}, {77.6500, 12.9585}, {77.6700, 12.9560}, {77.6900, 12.9545}}},
        {QStringLiteral("Old Madras Road"), RoadKind::Highway, {{77.6200, 12.9850}, {77.6500, 12.9880}, {77.6900, 12.9950}}},
        {QStringLiteral("Hosur Road"), RoadKind::Highway,
         {{77.5960, 12.9560}, {77.6050, 12.9450}, {77.6120, 12.9350}, {77.6250, 12.9180}, {77.6400, 12.9000}}},
        {QStringLiteral("Inner Ring Road"), RoadKind::Highway,
         {{77.6270, 12.9280}, {77.6290, 12.9366}, {77.6320, 12.9470}, {77.6380, 12.9590}, {77.6450, 12.9660}, {77.6520, 12.9800},
          {77.6560, 12.9950}}},
        {QStringLiteral("Outer Ring Road"), RoadKind::Highway,
         {{77.6300, 12.9000}, {77.6500, 12.9100}, {77.6700, 12.9260}, {77.6800, 12.9450}, {77.6850, 12.9650}, {77.6880, 12.9850},
          {77.6900, 13.0000}}},
    };

    // The numbers are the first and last zoom, both included. "Bengaluru" ends at 11, just before
    // its neighbourhoods begin at 12. The last zoom also affects the style: the tile painter takes
    // a non-city label that ends at 8 or lower for a sea name and sets it in blue italics. "Sri
    // Lanka" ends at 9 and so gets the land style.
    a.labels = {
        {QStringLiteral("Indiranagar"), {77.6395, 12.9800}, 12, 19, false},
        {QStringLiteral("Koramangala"), {77.6270, 12.9295}, 12, 19, false},
        {QStringLiteral("HSR Layout"), {77.6420, 12.9125}, 12, 19, false},
        {QStringLiteral("Bellandur"), {77.6780, 12.9200}, 12, 19, false},
        {QStringLiteral("Jayanagar"), {77.5860, 12.9250}, 12, 19, false},
        {QStringLiteral("Domlur"), {77.6370, 12.9615}, 13, 19, false},
        {QStringLiteral("Ejipura"), {77.6270, 12.9445}, 13, 19, false},
        {QStringLiteral("HAL 2nd Stage"), {77.6465, 12.9690}, 14, 19, false},
        {QStringLiteral("Ulsoor"), {77.6195, 12.9905}, 13, 19, false},
        {QStringLiteral("Shivajinagar"), {77.6030, 12.9850}, 13, 19, false},
        {QStringLiteral("Richmond Town"), {77.6045, 12.9600}, 13, 19, false},
        {QStringLiteral("Bengaluru"), {77.5946, 12.9716}, 5, 11, true},
        {QStringLiteral("Chennai"), {80.2707, 13.0827}, 5, 9, true},
        {QStringLiteral("Hyderabad"), {78.4867, 17.3850}, 5, 9, true},
        {QStringLiteral("Kochi"), {76.2673, 9.9312}, 6, 9, true},
        {QStringLiteral("Mysuru"), {76.6394, 12.2958}, 6, 9, true},
        {QStringLiteral("Coimbatore"), {76.9558, 11.0168}, 6, 9, true},
        {QStringLiteral("Madurai"), {78.1198, 9.9252}, 6, 9, true},
        {QStringLiteral("Mangaluru"), {74.8560, 12.9141}, 6, 9, true},
        {QStringLiteral("Thiruvananthapuram"), {76.9366, 8.5241}, 7, 9, true},
        {QStringLiteral("Visakhapatnam"), {83.2185, 17.6868}, 6, 9, true},
        {QStringLiteral("Arabian Sea"), {70.5, 14.0}, 5, 8, false},
        {QStringLiteral("Bay of Bengal"), {85.0, 14.5}, 5, 8, false},
        {QStringLiteral("Sri Lanka"), {80.7, 7.8}, 6, 9, false},
    };
    return a;
}

}  // namespace

const DemoArea& demoArea() {
    // Initialisation of a local static is thread-safe, so the tile threads may call this at the
    // same time; afterwards they only read.
    static const DemoArea area = build();
    return area;
}

QList<TileRange> tileRanges() {
    // Each zoom level has four times the tiles of the one before for the same area, so the ranges
    // shrink as the zoom grows. Ranges may overlap, since tilesToDraw() drops repeated tiles.
    QList<TileRange> ranges;
    for (int z = 5; z <= 6; ++z)
        ranges.append({z, 5.0, 68.0, 22.0, 90.0});
    ranges.append({7, 6.0, 70.0, 20.0, 88.0});
    ranges.append({8, 7.0, 73.0, 17.0, 82.0});
    ranges.append({9, 9.0, 75.0, 14.0, 79.0});
    for (int z = 10; z <= 16; ++z)
        ranges.append({z, 12.90, 77.58, 13.00, 77.69});
    // 800 m around each branch (0.0072° of latitude; a degree of longitude is a little shorter here).
    const QList<LonLat> branches{{77.6412, 12.9719}, {77.6245, 12.9352}};
    // y is the latitude and x the longitude. The first branch gives 12.9647 to 12.9791 north and
    // 77.6338 to 77.6486 east.
    for (const LonLat& b : branches)
        ranges.append({17, b.y() - 0.0072, b.x() - 0.0074, b.y() + 0.0072, b.x() + 0.0074});
    return ranges;
}

}  // namespace tavimo::tiles

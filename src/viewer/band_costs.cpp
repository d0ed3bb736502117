#include "viewer/band_costs.h"

#include <algorithm>
#include <utility>

namespace viewer {

std::vector<double> balancedCuts(const std::vector<BandCost>& costs, double top, double bottom,
                                 int bands) {
    std::vector<double> cuts;
    if (bands < 2 || !(bottom > top))
        return cuts;
    std::vector<BandCost> measured;
    for (const BandCost& cost : costs)
        if (cost.bottom > cost.top && cost.millis >= 0)
            measured.push_back(cost);
    // The drawing's weight as a step function of the height: each stretch between the bands'
    // edges as dense as the bands measured over it on average, or as the mean where none was.
    double measuredMillis = 0, measuredHeight = 0;
    std::vector<double> edges{top, bottom};
    for (const BandCost& cost : measured) {
        measuredMillis += cost.millis;
        measuredHeight += cost.bottom - cost.top;
        for (double edge : {cost.top, cost.bottom})
            if (edge > top && edge < bottom)
                edges.push_back(edge);
    }
    std::sort(edges.begin(), edges.end());
    const double mean = measuredHeight > 0 ? measuredMillis / measuredHeight : 1;
    std::vector<std::pair<double, double>> stretches; // where each ends, and its density
    double total = 0;
    for (size_t i = 0; i + 1 < edges.size(); ++i) {
        const double from = edges[i], to = edges[i + 1];
        if (!(to > from))
            continue;
        const double middle = (from + to) / 2;
        double density = 0;
        int over = 0;
        for (const BandCost& cost : measured)
            if (cost.top <= middle && middle < cost.bottom) {
                density += cost.millis / (cost.bottom - cost.top);
                ++over;
            }
        density = over > 0 ? density / over : mean;
        total += density * (to - from);
        stretches.emplace_back(to, density);
    }
    const double height = bottom - top;
    for (int cut = 1; cut < bands; ++cut) {
        const double equal = top + height * cut / bands;
        double at = equal;
        if (total > 0) {
            // Where the weight from the top reaches the cut's share of the whole.
            double wanted = total * cut / bands, from = top;
            for (const auto& [to, density] : stretches) {
                const double weight = density * (to - from);
                if (weight >= wanted && density > 0) {
                    at = from + wanted / density;
                    break;
                }
                wanted -= weight;
                from = to;
            }
        }
        const double slack = height / 4;
        at = std::clamp(at, equal - slack, equal + slack);
        cuts.push_back(std::max(at, cuts.empty() ? top : cuts.back()));
    }
    return cuts;
}

void BandCosts::add(std::uint64_t generation, int page, BandCost cost) {
    if (generation != generation_) {
        generation_ = generation;
        last_ = beforeLast_ = {};
    }
    if (last_.page != page)
        beforeLast_ = std::exchange(last_, {page, {}});
    constexpr size_t kept = 8; // the page drawn again: its latest bands
    if (last_.bands.size() == kept)
        last_.bands.erase(last_.bands.begin());
    last_.bands.push_back(cost);
}

std::vector<BandCost> BandCosts::forPage(std::uint64_t generation, int page) const {
    if (generation != generation_)
        return {};
    if (last_.page != page && !last_.bands.empty())
        return last_.bands;
    if (beforeLast_.page != 0 && !beforeLast_.bands.empty())
        return beforeLast_.bands;
    return last_.bands;
}

} // namespace viewer

-- What a specialist enters on the program's pages once the reference tables are loaded: one land
-- user with one arable soil row in one sub-zone, its soil variety, cost set and crop prices, and
-- the capitalisation settings. Every figure is made up.
UPDATE ProjectData2 SET VarValue = '0.05' WHERE VarName = 'KK';
UPDATE ProjectData2 SET VarValue = '15' WHERE VarName = 'PP';
-- Land users
INSERT INTO Zors (ID, Name, KLADR) VALUES (1, 'Землепользование «Пример» (вымышленное)', '6800000100000');
-- Sub-zones with their base crop structure (sums to 100)
INSERT INTO AgroZones (No, AP, G1T, MGP, Cena1T, VK5, VK6, VK7, VK8, VK9, VK10, VK11, VK12, VK13,
                       VP1, VP2, VP3, VP4, VP5, VP6, VP7, VP8, VP9, VP10, VP11, VP12, VP13, VP14)
VALUES (1, 60, 0.5, 10, 300, 4, 1.2, 1.1, 5, 1.3, 0.25, 6, 0.7, 0.6,
        20, 20, 0, 10, 5, 15, 5, 0, 5, 0, 5, 5, 0, 10);
-- Crop prices of the sub-zone
WITH RECURSIVE crop(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM crop WHERE n < 13)
INSERT INTO VegetableCosts (AgroZoneNo, VegetableID, CenaV) SELECT 1, n, 500 + 10 * n FROM crop;
-- Soil varieties
INSERT INTO RegPochvy (ID, Code, Description, PochvaID, LitologyID, PriznakPrigodnID, PercentG, HeightG, PercentGl, ZI, ZO)
VALUES (1, 'П-1', 'Пахотная почва (вымышленная)', 341, 1, 1, 1.1, 3, 4, 40, 20);
-- Cost sets
INSERT INTO Zatraty (ID, Name, ZV1, ZV2, ZV3, ZV4, ZV5, ZV6, ZV7, ZV8, ZV9, ZV10, ZV11, ZV12, ZV13, ZV14, ZV15, ZV16,
                     ZU1, ZU2, ZU3, ZU4, ZU5, ZU6, ZU7, ZU8, ZU9, ZU10, ZU11, ZU12, ZU13, ZU14, ZU15, ZU16)
VALUES (1, 'Затраты (пример)', 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116,
        2.1, 2.2, 2.3, 2.4, 2.5, 2.6, 2.7, 2.8, 2.9, 3.0, 3.1, 3.2, 3.3, 3.4, 3.5, 3.6);
-- Soil rows of the land user
INSERT INTO ZorPochvy (ZorID, RegPochvaID, AgroZoneNo, Area, ZatratyID) VALUES (1, 1, 1, 10, 1);
